// CMessage: one message in the message store: time stamp, sender, payload and size. The producer
// creates it with new and its payload with new[]; once added, the store owns both.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/com/com.h"

class CMessage {
public:
    CMessage() = default;
    // Copies the four fields as they are: the payload is shared, not duplicated.
    CMessage(const CMessage&) = default;
    CMessage& operator=(const CMessage&) = default;
    // Frees nothing: discarding a message follows the deletion protocol (DeleteMessage).
    virtual ~CMessage() = default;

    // Stores the payload pointer and its length.
    void SetData(BYTE* pData, ULONG ulSize) {
        m_pData = pData;
        m_ulSize = ulSize;
    }

    ULONG m_ulTime = 0;            // seconds since 1970 (low 32 bits) when the bytes were received; 0 when unset
    IUnknown* m_pSender = nullptr;  // the behaviour that created the message; not reference-counted
    BYTE* m_pData = nullptr;        // payload, allocated with new[]
    ULONG m_ulSize = 0;             // payload length in bytes
};

namespace velmora::store {

// The deletion protocol for a message that is discarded: its payload, then the message.
inline void DeleteMessage(CMessage* message) {
    if (!message) return;
    delete[] message->m_pData;
    delete message;
}

struct MessageDeleter {
    void operator()(CMessage* message) const { DeleteMessage(message); }
};

// A message owned by its holder, discarded by the deletion protocol.
using MessagePtr = std::unique_ptr<CMessage, MessageDeleter>;

// A new message holding its own copy of `size` bytes (for producers and for copies of stored ones).
MessagePtr MakeMessage(const BYTE* data, ULONG size, ULONG time = 0, IUnknown* sender = nullptr);

}  // namespace velmora::store
