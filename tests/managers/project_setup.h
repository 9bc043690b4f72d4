// Helpers for the managers' tests: the shipped setup file and user configuration put in a test
// device root, and a project's tasks handed to a manager as the application manager hands them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/include/application.h"
#include "framework/include/behavior.h"
#include "framework/include/records.h"
#include "platform/com/com.h"
#include "tests/support/test_support.h"

namespace velmora::test {

inline void WriteDeviceFile(const TestRoot& root, const std::string& relative, std::string_view content) {
    const auto file = root.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

inline std::string ShippedConfig(const char* name) {
    std::ifstream in(SourceDir() / "config" / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The configuration folder "\Windows\" of the root: the shipped setup file, user configuration
// and schema files.
inline void InstallShippedConfig(const TestRoot& root) {
    for (const char* name : {"TAVO_CE_Setup.xml", "CE_Configuration.xml", "DischargeProcessing.xml"})
        WriteDeviceFile(root, std::string("Windows/") + name, ShippedConfig(name));
}

// A setup file and a user configuration of the test's own, with the shipped discharge schema.
inline void InstallConfig(const TestRoot& root, std::string_view setup, std::string_view userConfiguration) {
    WriteDeviceFile(root, "Windows/TAVO_CE_Setup.xml", setup);
    WriteDeviceFile(root, "Windows/CE_Configuration.xml", userConfiguration);
    WriteDeviceFile(root, "Windows/DischargeProcessing.xml", ShippedConfig("DischargeProcessing.xml"));
}

// Reads the project's tasks through the set-up loader and hands each manager a fresh array of
// them, as the application manager does; frees the records afterwards. The managers' LoadTasks
// results, in order.
inline std::vector<HRESULT> LoadProjectInto(std::u16string project, std::initializer_list<IManagerBehavior*> managers) {
    std::vector<HRESULT> results;
    com::ComPtr<IApplication> loader;
    EXPECT_EQ(com::CreateInstance(kApplicationProgId, &loader), S_OK);
    if (!loader) return results;
    EXPECT_EQ(loader->LoadUserConfigFile(), S_OK);
    int count = 0, size = 0;
    com::Variant array;
    EXPECT_EQ(loader->LoadProject(project.data(), &count, &size, array.Get()), S_OK);
    auto records = framework::RestoreRecords<S_TASK>(array.Get(), count, size);
    EXPECT_TRUE(records);
    if (!records) return results;
    for (IManagerBehavior* manager : managers) {
        com::Variant copy;
        EXPECT_TRUE(framework::BuildRecords(std::span<const S_TASK>(*records), copy.Get()));
        results.push_back(manager->LoadTasks(count, size, copy.Get()));
    }
    framework::FreeRecords(std::span<S_TASK>(*records));
    loader->Close();
    return results;
}

}  // namespace velmora::test
