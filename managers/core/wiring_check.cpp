/*
 * Cross-checks the task records of a project by name and turns each mismatch into one text for the
 * error log. A checker is built for each call: its constructor first indexes which arrays are
 * published and which are read across all the records, and only then are the steps of one
 * manager's tasks checked against those indexes. The indexes hold views and pointers into the
 * records, so the records must stay in place and unchanged while a check runs. The size rule is
 * shared with callers, so that a told size and a made size can agree.
 */
#include "managers/core/wiring_check.h"

#include <cstdint>
#include <map>
#include <set>

#include "framework/include/errors.h"
#include "managers/core/manager_names.h"
#include "platform/text/text.h"

using velmora::text::Format;
using velmora::text::View;
namespace fw = velmora::framework;

namespace {

// A publication and the step it stands in.
struct SPublisher {
    // The address tells this publication from a later one of the same name; the text views borrow
    // from the records.
    const S_MEMORYTYPE* array = nullptr;
    std::u16string_view task, step, kind;
    ULONG size = 0;
};

// The kind the store makes of a kind text: it goes by the first letter.
std::u16string_view StoreKind(std::u16string_view kind) {
    if (kind.empty()) return {};
    switch (kind.front()) {
        case u'Q':
        case u'q':
            return u"Queue";
        case u'L':
        case u'l':
            return u"List";
        default:
            return {};
    }
}

class CWiring {
public:
    explicit CWiring(std::span<const S_TASK> records) : m_records(records) {
        for (const S_TASK& task : records) {
            for (const S_METHOD& step : Steps(task)) {
                // Every record is indexed, not just those in scope, because a step may read what
                // another manager's task publishes. try_emplace leaves an existing entry alone, so
                // the first publication in record order stays the one that later ones are measured
                // against.
                for (const S_MEMORYTYPE& array : Arrays(step.m_pPublication, step.m_usNumPublication))
                    if (!View(array.m_bstrName).empty())
                        m_publishers.try_emplace(View(array.m_bstrName),
                                                 SPublisher{&array, View(task.m_bstrName), View(step.m_bstrName),
                                                            View(array.m_bstrType), PublicationSize(array)});
                // Empty names land in the set too, without effect: CheckPublication returns before
                // it would look one up.
                for (const S_MEMORYTYPE& array : Arrays(step.m_pSubscription, step.m_usNumSubscription))
                    m_read.insert(View(array.m_bstrName));
            }
        }
    }

    // Call it once per object: the list of faults is moved out at the end.
    std::vector<std::u16string> Faults(const SWiringScope& scope) {
        for (const S_TASK& task : m_records) {
            const std::u16string_view manager = View(task.m_bstrManager);
            if (scope.tasksOfNoManager && ManagerIdFromName(manager) == eComponentUnknown)
                m_faults.push_back(Format(u"the task \"%s\" is given to \"%s\", which is no manager (ErrorManager, "
                                          u"RuntimeManager, DeviceManager, CommandManager or UIManager): nothing runs "
                                          u"it",
                                          View(task.m_bstrName), manager));
            // The names are compared exactly. The steps of a task given to no manager are
            // therefore not checked, unless the scope carries that very name.
            if (manager != scope.manager) continue;
            for (const S_METHOD& step : Steps(task)) CheckStep(View(task.m_bstrName), step);
        }
        return std::move(m_faults);
    }

private:
    static std::span<const S_METHOD> Steps(const S_TASK& task) {
        // A null pointer gives an empty span whatever the count says, so the loops over steps and
        // arrays need no null check.
        return task.m_pMethods ? std::span<const S_METHOD>(task.m_pMethods, task.m_usNumMethods)
                               : std::span<const S_METHOD>();
    }
    static std::span<const S_MEMORYTYPE> Arrays(const S_MEMORYTYPE* arrays, uint16_t count) {
        return arrays ? std::span<const S_MEMORYTYPE>(arrays, count) : std::span<const S_MEMORYTYPE>();
    }

    void CheckStep(std::u16string_view task, const S_METHOD& step) {
        const std::u16string_view name = View(step.m_bstrName);
        // The order here is the order of a step's faults in the result: posted task, then
        // subscriptions, then publications.
        CheckPostedTask(task, step);
        for (const S_MEMORYTYPE& array : Arrays(step.m_pSubscription, step.m_usNumSubscription)) {
            const std::u16string_view read = View(array.m_bstrName);
            if (read.empty())
                m_faults.push_back(Format(u"a subscription of \"%s\" in the task \"%s\" names no array (the step "
                                          u"gets nothing)",
                                          name, task));
            else if (!m_publishers.contains(read))
                m_faults.push_back(Format(u"unknown array name \"%s\" read by \"%s\" in the task \"%s\" (no step of "
                                          u"the project publishes an array of that name: the step gets nothing)",
                                          read, name, task));
        }
        for (const S_MEMORYTYPE& array : Arrays(step.m_pPublication, step.m_usNumPublication))
            CheckPublication(task, name, array);
    }

    // A step that posts a task ("SetTask" with the task's name as its first parameter) names a task
    // that the manager it calls holds: posted, a name none holds would run nothing. Without a first
    // parameter the name comes from the chain's data buffers: nothing to check.
    void CheckPostedTask(std::u16string_view task, const S_METHOD& step) {
        const std::u16string_view posted = View(step.m_bstrParam1), manager = View(step.m_bstrId);
        if (View(step.m_bstrExecute) != kSetTaskMethod || posted.empty()) return;
        // A step addressed to something other than a manager is left alone: the task names held in
        // the records say nothing about it.
        if (ManagerIdFromName(manager) == eComponentUnknown) return;
        // The whole project is searched, as the manager called may not be the one in scope.
        // Manager and name must match in the same record: a task of that name held by another
        // manager does not count.
        for (const S_TASK& record : m_records)
            if (View(record.m_bstrManager) == manager && View(record.m_bstrName) == posted) return;
        m_faults.push_back(Format(u"unknown task name \"%s\" sent to \"%s\" by the task \"%s\" (%s holds no task of "
                                  u"that name: the step runs nothing)",
                                  posted, manager, task, manager));
    }

    void CheckPublication(std::u16string_view task, std::u16string_view step, const S_MEMORYTYPE& array) {
        const std::u16string_view name = View(array.m_bstrName), kind = View(array.m_bstrType);
        // Without a name the later checks have nothing to look up, and the constructor indexed no
        // such publication, so at() below would throw.
        if (name.empty()) {
            m_faults.push_back(Format(u"a publication of \"%s\" in the task \"%s\" names no array (what the step "
                                      u"publishes goes nowhere)",
                                      step, task));
            return;
        }
        // Any subscription in the project counts, even one of the publishing step itself.
        if (!m_read.contains(name))
            m_faults.push_back(Format(u"the array \"%s\" that \"%s\" publishes in the task \"%s\" is read by no step "
                                      u"of the project (nothing takes what it holds)",
                                      name, step, task));
        // This is stricter than the store: "list" is told as a fault although a List is made of
        // it.
        if (kind != u"List" && kind != u"Queue") {
            const std::u16string_view made = StoreKind(kind);
            m_faults.push_back(
                made.empty()
                    ? Format(u"the array \"%s\" that \"%s\" publishes in the task \"%s\" is of the kind \"%s\", "
                             u"neither \"List\" nor \"Queue\" (no array is made: nothing it publishes is kept)",
                             name, step, task, kind)
                    : Format(u"the array \"%s\" that \"%s\" publishes in the task \"%s\" is of the kind \"%s\", "
                             u"neither \"List\" nor \"Queue\" (it is made a %s by its first letter)",
                             name, step, task, kind, made));
        }
        // The size is shown as a signed number, so 4294967295 appears as -1, next to the default
        // size that is used in its place.
        if (array.m_ulSize == 0 || array.m_ulSize > static_cast<ULONG>(INT32_MAX))
            m_faults.push_back(Format(u"the array \"%s\" that \"%s\" publishes in the task \"%s\" is given no size of "
                                      u"1 message or more (Size %d): it is made to hold at most %u",
                                      name, step, task, static_cast<int32_t>(array.m_ulSize),
                                      static_cast<unsigned>(PublicationSize(array))));
        // Published again elsewhere as another kind or size: the store keeps what it was made with
        // first. Told at the later publications, once each.
        const SPublisher& first = m_publishers.at(name);
        // What would be made is compared, not what is written: "Queue" of size 0 and "queue" of
        // size kDefaultPublicationSize agree. Two kinds that make no array also count as the same
        // kind. Each publication is measured against the first only, so Lists of 10, 20 and 20
        // give two faults, at the second and the third.
        const bool same = StoreKind(first.kind) == StoreKind(kind) && first.size == PublicationSize(array);
        if (!same && first.array != &array)
            m_faults.push_back(Format(u"the array \"%s\" is published by \"%s\" in the task \"%s\" as a %s of %u "
                                      u"messages, but by \"%s\" in the task \"%s\" as a %s of %u (one array has one "
                                      u"kind and size: the first made is kept)",
                                      name, step, task, kind, static_cast<unsigned>(PublicationSize(array)),
                                      first.step, first.task, first.kind, static_cast<unsigned>(first.size)));
    }

    std::span<const S_TASK> m_records;
    std::map<std::u16string_view, SPublisher, std::less<>> m_publishers;  // the first publication of each name
    std::set<std::u16string_view, std::less<>> m_read;
    std::vector<std::u16string> m_faults;
};

}  // namespace

// The checker and its indexes last only for this call. The returned texts are strings of their own
// and may outlive the records.
std::vector<std::u16string> FindWiringFaults(std::span<const S_TASK> records, const SWiringScope& scope) {
    return CWiring(records).Faults(scope);
}

// The upper bound is inclusive: 2147483647 is kept, while 2147483648 gets the default, just as 0
// does.
ULONG PublicationSize(const S_MEMORYTYPE& publication) {
    const ULONG size = publication.m_ulSize;
    return size == 0 || size > static_cast<ULONG>(INT32_MAX) ? kDefaultPublicationSize : size;
}

// This only chooses the wording. The caller must already have found that the identifier leads to
// nothing, since a valid manager name is taken here to mean a manager that was not created.
std::u16string UnknownComponentFault(std::u16string_view manager, std::u16string_view task, const S_METHOD& step) {
    if (ManagerIdFromName(View(step.m_bstrId)) != eComponentUnknown)
        return Format(u"\"%s\" in the task \"%s\" names the manager \"%s\", which the program did not create (the "
                      u"task runs without the step)",
                      View(step.m_bstrName), task, View(step.m_bstrId));
    return Format(u"unknown component \"%s\" named by \"%s\" in the task \"%s\" (%s has no component registered "
                  u"under that name, nor is it a manager: the task runs without the step)",
                  View(step.m_bstrId), View(step.m_bstrName), task, manager);
}

void TellWiringFault(std::u16string_view fault) {
    ReportError(fw::ErrorReport(0, E_INVALIDARG, fault).Type(fw::kTypeFile));
}
