// FIFO of decoded PCM byte chunks between the MP3 decoder and the audio reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvane {

class PcmQueue {
public:
    PcmQueue() = default;
    ~PcmQueue() { clear(); }
    PcmQueue(const PcmQueue&) = delete;
    PcmQueue& operator=(const PcmQueue&) = delete;

    void push(const uint8_t* data, size_t length);    // copies data into a new tail node
    size_t pop(uint8_t* destination, size_t length);  // bytes taken; a null destination drops them
    size_t bytes() const { return bytes_; }           // still queued
    size_t count() const { return count_; }           // nodes
    void clear();

private:
    struct Node {
        std::unique_ptr<uint8_t[]> data;
        size_t length;
        Node* next;
    };
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    size_t count_ = 0;
    size_t readOffset_ = 0;  // into the head node
    size_t bytes_ = 0;
};

}  // namespace morvane
