#include "base/guard.hpp"

#include <exception>
#include <typeinfo>

namespace quillery::base {

std::string current_exception_message() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? s : "unknown failure";
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace quillery::base
