// A schema file read into a record layout: the file as the set-up loader reads every configuration
// file, then "TAVO/Schema/Member" elements (type, name and count by position). Shared by the schema
// parser and the fuzz targets of schema files.
#pragma once

#include <string_view>

#include "framework/fields/schema_layout.h"
#include "framework/startup/config_document.h"

namespace velmora::fields {

// Loads the schema file at a device path into `document` and builds `layout` from it (cleared
// first). A file that cannot be loaded is reported as the loader reports it; a member that cannot
// be read, names no known type or makes the record too large refuses the whole schema (no record
// is made from half of one): written to the diagnostic output and reported as error 1037. False,
// with `layout` empty, on any failure.
bool LoadSchemaFile(startup::DocumentSlot& document, std::u16string_view devicePath, SchemaLayout& layout);

}  // namespace velmora::fields
