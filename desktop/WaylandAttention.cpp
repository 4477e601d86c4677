#include "desktop/WaylandAttention.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <string>
#include <wayland-client.h>

namespace vantrel {
namespace {

// The compositor's activation global, bound once on a queue of the program's own, beside Qt's.
struct Activation {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    xdg_activation_v1* global = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        static_cast<Activation*>(data)->global = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemoved};

void TokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token;
}
const xdg_activation_token_v1_listener kToken = {TokenDone};

Activation* ActivationOn(wl_display* display) {
    static Activation activation;
    if (activation.display == display)
        return activation.global ? &activation : nullptr;
    activation = Activation{display, wl_display_create_queue(display), nullptr};
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), activation.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &kRegistry, &activation);
    wl_display_roundtrip_queue(display, activation.queue); // the globals, each announced once
    wl_registry_destroy(registry);
    return activation.global ? &activation : nullptr;
}

} // namespace

bool AskWaylandAttention(QWindow& window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || QGuiApplication::platformName() != QLatin1String("wayland"))
        return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
    Activation* activation = display && surface ? ActivationOn(display) : nullptr;
    if (!activation)
        return false;
    std::string name;
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation->global);
    xdg_activation_token_v1_add_listener(token, &kToken, &name);
    // No serial and no seat: a token for a window that asks to be looked at, not one that takes the focus.
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_commit(token);
    // The token comes before the reply to the round trip's sync, or a failure ends the connection.
    const bool answered = wl_display_roundtrip_queue(display, activation->queue) >= 0;
    xdg_activation_token_v1_destroy(token);
    if (!answered || name.empty())
        return false;
    xdg_activation_v1_activate(activation->global, name.c_str(), surface);
    wl_display_flush(display);
    return true;
}

} // namespace vantrel
