/*
 * Runs the conversation with the bridge from the first request to the loss of the line. Start
 * opens the connection and asks for an environment, ask_controller asks for the page, and take
 * sorts what comes back. A request leaves its handler in a waiting member, and the answer moves it
 * out before calling it. While a request waits the session owns itself, so an answer, or
 * line_lost, must end that hold.
 */
#include "objects.h"
#include "runtime_text.h"

bool connection_made = false;

namespace {

std::string environment_request(const std::wstring& user_data_folder) {
    // Under Wine the bridge reads the launcher's folders through the prefix's drives.
    return "{\"op\":\"environment\",\"user_data\":" + json_quote(user_data_folder) +
           ",\"prefix\":" + json_quote(environment_text(L"WINEPREFIX")) + "}";
}

}  // namespace

std::shared_ptr<runtime_session>
runtime_session::start(const std::wstring& user_data_folder,
                       com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler) {
    auto session = std::make_shared<runtime_session>();
    const std::weak_ptr<runtime_session> weak = session;
    // The connection belongs to the session and keeps this callback. A strong pointer in it would
    // close a circle, and neither would ever be freed.
    session->connection_ = bridge_connection::open([weak](const json_value& event, bool closed) {
        if (const auto alive = weak.lock()) alive->take(event, closed);
    });
    if (!session->connection_) return nullptr;
    // Set before the first send, because the open connection already needs this library's code
    // even if that send fails.
    connection_made = true;
    session->environment_waiting_ = std::move(handler);
    // On failure the last strong pointer goes with this return and the handler is not called: the
    // caller learns of it from the null alone.
    if (!session->send(environment_request(user_data_folder))) return nullptr;
    session->self_while_waiting_ = session;
    return session;
}

bool runtime_session::send(const std::string& line) {
    return connection_ && connection_->send(line);
}

bool runtime_session::ask_controller(
    HWND parent, com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler) {
    if (controller_waiting_ || failed_) return false;
    controller_waiting_ = std::move(handler);
    controller_parent_ = parent;
    self_while_waiting_ = shared_from_this();
    return send("{\"op\":\"controller\"}");
}

void runtime_session::detach(chromium_web_view* view) {
    if (view_ == view) view_ = nullptr;
}

// Runs on the opening thread, from the hidden window. The session is kept alive for the whole
// round: a handler may let go of the last object that holds it.
void runtime_session::take(const json_value& event, bool closed) {
    // Needed because the answers below drop self_while_waiting_ and then go on using members.
    const auto keep = shared_from_this();
    if (closed) {
        line_lost();
        return;
    }
    const std::string kind = event.text_or("ev", "");
    if (kind == "environment") {
        environment_answered(event);
    } else if (kind == "controller") {
        controller_answered(event);
    } else if (kind == "process_failed") {
        const auto failure = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(event.number_or("kind", 0));
        // Marked before the view is told, so a handler that calls back into the view is refused.
        if (failure == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) failed_ = true;
        if (view_) view_->process_failed(failure);
    } else if (view_) {
        view_->take(kind, event);
    }
}

void runtime_session::environment_answered(const json_value& event) {
    self_while_waiting_.reset();
    // Moved out before Invoke, so the member no longer counts as waiting while the host's code
    // runs.
    const auto handler = std::move(environment_waiting_);
    if (!handler) return;
    if (!event.member("ok").truthy()) {
        failed_ = true;
        handler->Invoke(E_FAIL, nullptr);
        return;
    }
    version_ = member_text(event, "version");
    browser_pid_ = static_cast<UINT32>(event.number_or("browser_pid", 0));
    const auto environment = make_com<chromium_environment>(shared_from_this());
    handler->Invoke(S_OK, environment.get());
}

// The parent must still be there when the controller is made, as with the real runtime.
void runtime_session::controller_answered(const json_value& event) {
    self_while_waiting_.reset();
    const auto handler = std::move(controller_waiting_);
    if (!handler) return;
    if (!event.member("ok").truthy()) {
        handler->Invoke(E_FAIL, nullptr);
        return;
    }
    if (!IsWindow(controller_parent_)) {
        // The bridge has made its page by now, and no controller will exist to close it.
        send("{\"op\":\"close\"}");
        handler->Invoke(E_ABORT, nullptr);
        return;
    }
    // This local reference ends with the method. A host that wants the controller must AddRef it
    // inside Invoke.
    const auto controller = make_com<chromium_controller>(shared_from_this(), controller_parent_);
    handler->Invoke(S_OK, controller.get());
}

// The bridge is gone, and the browser with it: whatever waits hears that it failed.
void runtime_session::line_lost() {
    // A browser exit is often followed by the closed line. The first sets failed_, so the second
    // does not report the same exit to the view again.
    const bool already_failed = failed_;
    failed_ = true;
    self_while_waiting_.reset();
    if (const auto handler = std::move(environment_waiting_)) handler->Invoke(E_FAIL, nullptr);
    if (const auto handler = std::move(controller_waiting_)) handler->Invoke(E_FAIL, nullptr);
    if (view_ && !already_failed)
        view_->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}
