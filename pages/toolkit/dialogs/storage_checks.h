// The storage checks the pages run before recording: a warning before data go to volatile
// storage, and the storage card's folder.
//
// On this system a "mounted store" is a folder of the device root's top level that is a mount
// point or a link to one (a storage card, a USB stick). Volatile storage is a file system that
// keeps its files only in memory (tmpfs, ramfs): a power loss loses them.
#pragma once

#include "platform/handles/handle_table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::pages {

class PageResources;

// Whether a device path lies on a file system that keeps its files only in memory (a folder that
// does not exist yet: its nearest existing ancestor's). False for a path whose top folder is
// missing (or that has none).
bool IsVolatileStorage(std::u16string_view path);

// Whether data may be stored at a device path ("\My Documents\River_r.000"). When the path lies
// on a volatile file system the owner is asked ("...LOSS OF DATA..."; Yes and No, No the default):
// 1 for Yes, 0 for No. Elsewhere, and for a path whose top folder is missing (or that has none),
// 1 without a question. Any thread (the question waits for the operator).
int CheckPersistentStorage(const PageResources& resources, Handle32 owner, std::u16string_view path);

// The first mounted store of the device root ("\" and its name), copied into buffer (cut to fit,
// always terminated): 1. Without one, or when the root cannot be read, the buffer is left as it
// was: 0.
int FindStorageCardPath(char16_t* buffer, size_t length);
// The same as a path ("\Storage Card"), or nothing without a card.
std::optional<std::u16string> FindStorageCard();

}  // namespace velmora::pages
