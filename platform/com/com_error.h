// The exception that carries a failed HRESULT out of a method body, as a COM error exception
// does: the method's handler reports it with that result code and answers a failure.
#pragma once

#include <exception>

#include "platform/com/types.h"

namespace velmora::com {

class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr) : hr_(hr) {}
    HRESULT Result() const noexcept { return hr_; }
    const char* what() const noexcept override { return "COM error"; }

private:
    HRESULT hr_;
};

// Throws ComError for a failed result; passes a success through.
inline HRESULT ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) throw ComError(hr);
    return hr;
}

}  // namespace velmora::com
