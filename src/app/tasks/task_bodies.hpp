#pragma once
// The bodies of the background tasks. Each runs on its own worker thread,
// reports only through task events and ends (all but the periodic check)
// with TaskFinished of its kind.

#include "app/tasks/runner.hpp"
#include "base/io_error.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace halvex {

struct TaskContext {
    TaskRunner runner;
    std::optional<TaskKind> kind;  // none for the periodic check
};

void startup_check_task(const TaskContext& context);
void website_sign_in_task(const TaskContext& context, const CancelFlag& cancel);
void password_sign_in_task(
    const TaskContext& context, const std::string& identifier, const std::string& password, const std::string& code);
void sign_out_task(const TaskContext& context);
void refresh_task(const TaskContext& context);
void find_existing_installation_task(const TaskContext& context, const CatalogEntry& entry, std::uint64_t generation);
void operation_task(const TaskContext& context, const OperationRequest& request, const CancelFlag& cancel);

// Why a bundle is in use, none when it is free, or the failure of the probe
// (in_use_reason).
using InUseProbe = std::function<IoResult<std::optional<std::string>>(const std::filesystem::path&)>;
// The same with the in-use test given: only Windows reports bundles held
// open, so tests elsewhere hand in one of their own.
void operation_task_with(
    const TaskContext& context, const OperationRequest& request, const CancelFlag& cancel, const InUseProbe& in_use);
void manifest_check_task(const TaskContext& context, std::uint64_t generation);
// Sends RecordsReloaded with the records or their failure; nothing else.
void records_reload_task(const TaskContext& context, std::uint64_t loads);

// The refresh step three bodies share.
Result<void> refresh_records_and_catalog(const TaskContext& context);

}  // namespace halvex
