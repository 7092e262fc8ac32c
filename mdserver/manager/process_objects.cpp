/*
 * Builds the server's queue, status, manager and worker on first use from any of the accessors
 * below, starts the worker thread right after construction, and from then on hands out references
 * into that one instance, which is never freed.
 */
#include "process_objects.hpp"

#include "mdserver/manager/worker.hpp"

namespace mdserver {

namespace {

// Member order matters: the queue and status are declared first because the manager and worker
// take them by reference in their initialisers.
struct ProcessObjects {
    TaskQueue task_queue;
    GlobalLastOperationStatus status;
    GeneralMeasurer manager{task_queue, status};
    BackgroundWorker worker{task_queue, status, manager};
};

ProcessObjects& process_objects() {
    // Never destroyed: the worker runs until the process ends.
    static ProcessObjects* const objects = [] {
        auto* made = new ProcessObjects;
        made->worker.start();
        return made;
    }();
    return *objects;
}

}  // namespace

void make_process_objects() {
    process_objects();
}

TaskQueue& task_queue() {
    return process_objects().task_queue;
}

GlobalLastOperationStatus& g_last_operation_status() {
    return process_objects().status;
}

GeneralMeasurer& general_measurer() {
    return process_objects().manager;
}

}  // namespace mdserver
