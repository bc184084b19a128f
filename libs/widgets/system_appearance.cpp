#include "widgets/system_appearance.hpp"

#include <gio/gio.h>

namespace quillery::widgets {

std::optional<ThemeKind> appearance_from_color_scheme(std::uint32_t value) {
    if (value == 1)
        return ThemeKind::Dark;
    if (value == 2)
        return ThemeKind::Light;
    return std::nullopt;
}

std::optional<ThemeKind> query_system_appearance(int timeout_ms) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    // Read answers (v) with the value wrapped in one more variant.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    std::optional<ThemeKind> out;
    GVariant* outer = nullptr;
    g_variant_get(reply, "(v)", &outer);
    GVariant* value = outer;
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        out = appearance_from_color_scheme(g_variant_get_uint32(value));
    if (value)
        g_variant_unref(value);
    g_variant_unref(reply);
    return out;
}

} // namespace quillery::widgets
