// The process entry: logging, the command line, the settings folder, the
// single running instance, then the window.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "base/log.hpp"
#include "platform/instance.hpp"
#include "platform/paths.hpp"
#include "platform/store.hpp"
#include "ui/doc_area/canvas_area.hpp"
#include "ui/command_line.hpp"
#include "ui/logging.hpp"
#include "ui/shell.hpp"

using namespace quillery;

namespace {

void print_and_exit(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A failure that escapes everything is reported before the process ends.
[[noreturn]] void on_terminate() {
    std::string message = "unknown error";
    if (auto e = std::current_exception()) message = base::current_exception_message();
    if (base::log::enabled("quillery", base::log::Level::Error))
        base::log::error("quillery", "internal error: {}", message);
    else
        std::fprintf(stderr, "VelqoPDF: internal error: %s\n", message.c_str());
    std::abort();
}

int run(int argc, char** argv) {
    ui::logging::install();
    ui::doc_area::install();
    std::set_terminate(on_terminate);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    auto cl = ui::parse_command_line(args);
    if (cl.print) {
        print_and_exit(*cl.print);
        return 0;
    }
    cl.files = ui::rejoin_split_paths(cl.files);
    const auto& portable = platform::portable::current();
    if (!portable.on()) platform::move_legacy_settings();
    const auto settings = platform::settings_dir();
    if (portable.on())
        ui::logging::open_file(*portable.data_folder);
    else if (auto base = platform::user_data_dir("Velqo PDF"))
        ui::logging::open_file(*base);
    std::error_code ec;
    cl.files = ui::absolute_paths(cl.files, std::filesystem::current_path(ec));

    // A running window takes the files and this start ends; a second window
    // is opened only on request, or when none answers.
    const auto socket = platform::instance_socket_path();
    if (!cl.new_window && !cl.control_path && socket) {
        if (auto handed = platform::hand_off(*socket, cl.files); handed) {
            base::log::info("quillery", "handed {} file(s) to the running window", cl.files.size());
            return 0;
        }
    }

    std::string problem;
    auto store = platform::Store::load(settings ? std::optional(*settings / "settings.json") : std::nullopt,
                                       &problem);
    if (!problem.empty()) base::log::warn("quillery", "{}", problem);

    ui::Launch launch;
    launch.files = cl.files;
    launch.options = cl.options;
    launch.control_path = cl.control_path;
    launch.create_images = cl.create_images;

    std::unique_ptr<platform::InstanceServer> instance;
    return ui::run_window(launch, std::move(store), [&](auto deliver) {
        if (!socket || cl.new_window) return;
        auto server = platform::InstanceServer::listen(*socket, std::move(deliver));
        if (server)
            instance = std::move(*server);
        else
            base::log::info("quillery", "other starts open their own window: {}", server.error().text());
    });
}

} // namespace

int main(int argc, char** argv) {
    auto result = base::guard([&] { return run(argc, argv); });
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().text().c_str());
        return 1;
    }
    return *result;
}
