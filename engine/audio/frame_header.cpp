/*
 * Writes the 32-bit MPEG-1 audio frame header and computes the CRC-16 for protected frames.
 * crcHeader starts from kCrcInit and covers the last 16 header bits in the order writeFrameHeader
 * sends them, so a change to one must be matched in the other. Callers extend the result with
 * crcUpdate over their side information.
 */
#include "audio/frame_header.h"

namespace morvane {

void writeFrameHeader(BitstreamWriter& w, const AudioFrameHeader& h) {
    putbits(w, 0xFFF, 12);
    putbits(w, 1, 1);  // MPEG-1
    putbits(w, static_cast<uint32_t>(4 - h.layer), 2);
    // The bit is inverted in the stream: 0 announces a CRC word.
    putbits(w, h.errorProtection ? 0 : 1, 1);
    putbits(w, static_cast<uint32_t>(h.bitRateIndex), 4);
    putbits(w, static_cast<uint32_t>(h.samplingIndex), 2);
    putbits(w, static_cast<uint32_t>(h.padding), 1);
    putbits(w, static_cast<uint32_t>(h.privateBit), 1);
    putbits(w, static_cast<uint32_t>(h.mode), 2);
    putbits(w, static_cast<uint32_t>(h.modeExtension), 2);
    putbits(w, static_cast<uint32_t>(h.copyright), 1);
    putbits(w, static_cast<uint32_t>(h.original), 1);
    putbits(w, static_cast<uint32_t>(h.emphasis), 2);
}

uint32_t crcUpdate(uint32_t crc, uint32_t data, int n) {
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t carry = (crc >> 15) & 1u;
        crc <<= 1;
        // The generator is applied only when the outgoing bit differs from the data bit: from
        // 0xFFFF, a 1 gives 0xFFFE and a 0 gives 0x7FFB.
        if (carry != ((data >> i) & 1u)) crc ^= 0x8005u;
        crc &= 0xFFFFu;
    }
    return crc;
}

uint32_t crcHeader(const AudioFrameHeader& h) {
    uint32_t crc = kCrcInit;
    crc = crcUpdate(crc, static_cast<uint32_t>(h.bitRateIndex), 4);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.samplingIndex), 2);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.padding), 1);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.privateBit), 1);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.mode), 2);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.modeExtension), 2);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.copyright), 1);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.original), 1);
    crc = crcUpdate(crc, static_cast<uint32_t>(h.emphasis), 2);
    return crc;
}

}  // namespace morvane
