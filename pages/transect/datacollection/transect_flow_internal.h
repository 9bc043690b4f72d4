// What the transect flow's sources share (internal to the DataCollection model): the result that
// fails a page command, the configuration copy's save and the typed "Send" of the flow.
#pragma once

#include <string_view>

#include "pages/toolkit/xml/config_xml.h"
#include "pages/transect/datacollection/transect_flow.h"

namespace velmora::pages {

namespace detail {

inline constexpr HRESULT kFail = E_FAIL;

// Saves the document at a device path; the system error when it fails.
bool SaveDocument(ConfigXml& config, std::u16string_view devicePath, int& error);

}  // namespace detail

template <typename Code>
HRESULT TransectFlow::Send(const CodeCommand<Code>& command, Code code, uint32_t other, PageValue data1) {
    return SendCode(m_owner, command, code, m_sender, other, data1);
}

}  // namespace velmora::pages
