// The process-wide objects of the server: made once, first thing in main(), and never
// destroyed, so no thread meets a destroyed object at exit.
#pragma once

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/operation_status.hpp"
#include "mdserver/manager/task_queue.hpp"

namespace mdserver {

// Makes the process-wide objects once (later calls do nothing): the task queue, the
// last-operation status, the manager and the worker, whose thread starts at once. They are
// never destroyed, so no thread meets a destroyed object at exit. The accessors make them
// too when called first.
void make_process_objects();
TaskQueue& task_queue();
GlobalLastOperationStatus& g_last_operation_status();
GeneralMeasurer& general_measurer();

}  // namespace mdserver
