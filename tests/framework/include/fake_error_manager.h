// An error manager for tests: registered in-process under the error manager's fixed class
// identifier for the owner's lifetime, it keeps every record that reaches SetError. Meanwhile the
// user-interface layer's failures are handed to it as the program hands them to its error log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/include/errors.h"
#include "platform/ui/failures.h"

namespace velmora::test {

struct ReportedError {
    std::u16string module;
    ULONG priority = 0;
    ULONG type = 0;
    ULONG errorClass = 0;
    HRESULT hr = 0;
    ULONG address = 0;
    std::u16string message;
};

class FakeErrorManager {
public:
    FakeErrorManager();
    ~FakeErrorManager();
    FakeErrorManager(const FakeErrorManager&) = delete;
    FakeErrorManager& operator=(const FakeErrorManager&) = delete;

    std::vector<ReportedError> Reports() const;
    void Clear();

private:
    ui::FailureReporter previousUiReporter_;
};

}  // namespace velmora::test
