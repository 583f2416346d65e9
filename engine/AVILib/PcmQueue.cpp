/*
 * Keeps PCM chunks in a singly linked list: push appends at the tail, pop copies from the head
 * across chunk borders, and readOffset_ remembers how far the head has been used.
 */
#include "AVILib/PcmQueue.h"

#include <cstring>

namespace morvane {

void PcmQueue::push(const uint8_t* data, size_t length) {
    if (length == 0) return;
    Node* node = new Node{std::make_unique<uint8_t[]>(length), length, nullptr};
    std::memcpy(node->data.get(), data, length);
    (tail_ ? tail_->next : head_) = node;
    tail_ = node;
    ++count_;
    bytes_ += length;
}

size_t PcmQueue::pop(uint8_t* destination, size_t length) {
    size_t copied = 0;
    while (head_ && copied < length) {
        size_t left = head_->length - readOffset_;
        size_t take = left <= length - copied ? left : length - copied;
        if (destination) std::memcpy(destination + copied, head_->data.get() + readOffset_, take);
        copied += take;
        // With chunks of 100 and 50 bytes, a pop of 120 frees the first and leaves readOffset_ at
        // 20 and bytes_ at 30.
        if (take == left) {
            Node* next = head_->next;
            delete head_;
            head_ = next;
            // Otherwise the next push would link to a freed node.
            if (!head_) tail_ = nullptr;
            --count_;
            readOffset_ = 0;
        } else {
            readOffset_ += take;
        }
    }
    bytes_ -= copied;
    return copied;
}

void PcmQueue::clear() {
    while (head_) {
        Node* next = head_->next;
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    count_ = readOffset_ = bytes_ = 0;
}

}  // namespace morvane
