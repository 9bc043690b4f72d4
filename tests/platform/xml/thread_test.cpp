// Documents on several threads: separate documents share nothing, and one document handed from
// thread to thread (one at a time) stays sound, also when its handles go on another thread.
#include "platform/text/text.h"
#include "platform/xml/xml.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace velmora;
using xml::Document;
using xml::Node;

TEST(XmlThreads, SeparateDocumentsWorkAtTheSameTime) {
    constexpr int threads = 4, rounds = 50;
    std::vector<std::u16string> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &results] {
            auto document = Document::Create();
            for (int round = 0; round < rounds; ++round) {
                if (!document->Load(u"<Configuration><Commands><WP6/></Commands></Configuration>")) return;
                Node commands = document->SelectSingleNode(u"Configuration/Commands");
                Node command = document->CreateElement(text::Format(u"WS%d", t));
                commands.ReplaceChild(command, commands.FirstChild());
                command.SetAttribute(u"round", text::Format(u"%d", round));
            }
            results[t] = document->Xml();
        });
    for (auto& w : workers) w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(results[t], text::Format(u"<Configuration><Commands><WS%d round=\"%d\"/></Commands></Configuration>", t,
                                           rounds - 1));
}

TEST(XmlThreads, OneDocumentHandedOnBetweenThreads) {
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<Configuration><Site/></Configuration>"));
    Node kept = document->SelectSingleNode(u"Configuration/Site");
    for (int step = 0; step < 8; ++step) {
        std::thread worker([&, step] {
            Node site = document->SelectSingleNode(u"Configuration/Site");
            site.SetText(text::Format(u"%d", step));
            if (step % 2 == 1) {
                // The content goes and the last handles of the old nodes go with this thread.
                document->Load(u"<Configuration><Site/></Configuration>");
                kept = Node();
            }
        });
        worker.join();
    }
    EXPECT_EQ(document->Xml(), u"<Configuration><Site/></Configuration>");
    EXPECT_FALSE(kept);
}
