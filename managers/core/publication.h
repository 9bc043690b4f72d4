// A behaviour's hand-over of its messages to a message array of the store, for the behaviours that
// publish (the port, device and instrument behaviours, the discharge behaviours).
//
// A queue takes no more than the maximum its task step gives it: a queue is emptied only by the
// task that reads it, and when that task never runs (a task name the configuration misspells, so
// that nothing posts it) every message would wait in memory until the program ends or dies.
#pragma once

#include <atomic>
#include <string_view>

#include "framework/store/memory_manager.h"
#include "platform/com/com.h"

class CPublication {
public:
    // True when the store took the message (it owns it from then on); a refused message is freed
    // here. A name the store does not know is reported (1000). A queue that holds its maximum takes
    // nothing more: that is reported once for each run of refused messages, and the device manager
    // hears of it (eQUEUE_FULL with the queue's name), so that the raw data file that should have
    // had them is told as one that misses them.
    bool Add(CMemoryManager* store, IUnknown* appManager, std::u16string_view array, velmora::store::MessagePtr message);

private:
    std::atomic<bool> m_bRefusing{false};
};
