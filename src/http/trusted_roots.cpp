/*
 * Joins the built-in PEM text with extra roots held in one process-wide string, which a mutex
 * guards for both reader and setter.
 */
#include "http/trusted_roots.hpp"

#include <mutex>

namespace halvex::http {
namespace {
std::mutex extra_mutex;
std::string extra_roots;
}  // namespace

std::string trusted_roots()
{
    std::string roots(builtin_trusted_roots());
    std::lock_guard lock(extra_mutex);
    // The newline keeps the first extra certificate off the bundle's last line if that line is not
    // ended.
    if (!extra_roots.empty()) roots += "\n" + extra_roots;
    return roots;
}

void set_extra_trusted_roots(std::string pem)
{
    std::lock_guard lock(extra_mutex);
    extra_roots = std::move(pem);
}

}  // namespace halvex::http
