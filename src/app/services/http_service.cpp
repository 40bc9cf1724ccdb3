#include "app/services/http_service.hpp"

#include <algorithm>
#include <vector>

#include "platform/dirs.hpp"
#include "app/commands/bodies.hpp"
#include "app/services/base64.hpp"
#include "app/services/operation.hpp"
#include "context/access_table.hpp"

namespace norvu::app::services {

using nlohmann::json;

HttpService::~HttpService() { stop(); }

void HttpService::stop() {
    std::thread sweeper;
    std::vector<std::shared_ptr<TaskQueue>> workers;
    {
        std::lock_guard<std::mutex> held(mutex_);
        for (auto& [rid, exchange] : exchanges_) exchange->cancelled = true;
        for (auto& [rid, exchange] : running_) {
            exchange->cancelled = true;
            // A transfer held back for its reader goes on, to see the cancel.
            exchange->body->release_hold();
            workers.push_back(exchange->worker);
        }
        stopping_ = true;
        sweeper = std::move(sweeper_);
    }
    sweep_wake_.notify_all();
    if (sweeper.joinable()) sweeper.join();
    for (auto& worker : workers)
        if (worker) worker->shutdown();
    pool_.shutdown();
}

Result<uint64_t> HttpService::fetch(platform::HttpRequest request, std::string window_label, std::size_t body_limit) {
    auto prepared = client_->prepare(std::move(request));
    if (!prepared) return fail(prepared.error());
    auto exchange = std::make_shared<Exchange>();
    exchange->body->limit_memory(body_limit);
    exchange->body->hold_unclaimed(std::min(body_limit, k_unclaimed_hold));
    exchange->request = std::move(*prepared);
    exchange->window_label = std::move(window_label);
    std::lock_guard<std::mutex> held(mutex_);
    uint64_t rid = next_rid_++;
    exchanges_.emplace(rid, std::move(exchange));
    return rid;
}

std::shared_ptr<HttpService::Exchange> HttpService::find(uint64_t rid) {
    std::lock_guard<std::mutex> held(mutex_);
    auto it = exchanges_.find(rid);
    return it == exchanges_.end() ? nullptr : it->second;
}

void HttpService::forget(uint64_t rid) {
    std::lock_guard<std::mutex> held(mutex_);
    exchanges_.erase(rid);
    unread_until_.erase(rid);
}

void HttpService::answered(uint64_t rid) {
    std::lock_guard<std::mutex> held(mutex_);
    if (stopping_ || !exchanges_.contains(rid)) return;
    unread_until_[rid] = Clock::now() + unread_bound_;
    if (!sweeper_.joinable()) {
        sweeper_ = std::thread([this] { sweep(); });
    } else {
        sweep_wake_.notify_all();
    }
}

void HttpService::sweep() {
    std::unique_lock<std::mutex> held(mutex_);
    while (!stopping_) {
        auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto it = unread_until_.begin(); it != unread_until_.end();) {
            if (it->second > now) {
                next = std::min(next, it->second);
                ++it;
                continue;
            }
            // Nobody came for it: it stops arriving and is let go.
            if (auto found = exchanges_.find(it->first); found != exchanges_.end()) {
                found->second->body->abandon();
                exchanges_.erase(found);
            }
            it = unread_until_.erase(it);
        }
        if (next == Clock::time_point::max()) {
            sweep_wake_.wait(held);
        } else {
            sweep_wake_.wait_until(held, next);
        }
    }
}

Result<std::shared_ptr<HttpService::Exchange>> HttpService::claim(uint64_t rid, const std::string& window_label) {
    std::lock_guard<std::mutex> held(mutex_);
    auto it = exchanges_.find(rid);
    // One answer for all three: another window learns nothing of this one's requests.
    if (it == exchanges_.end() || !it->second->answered || it->second->window_label != window_label)
        return fail("no unread response body " + std::to_string(rid));
    auto exchange = it->second;
    exchanges_.erase(it);
    unread_until_.erase(rid);
    return exchange;
}

bool HttpService::started(uint64_t rid, std::shared_ptr<Exchange> exchange) {
    std::lock_guard<std::mutex> held(mutex_);
    if (stopping_) return false;
    running_.emplace(rid, std::move(exchange));
    return true;
}

void HttpService::ended(uint64_t rid) {
    std::lock_guard<std::mutex> held(mutex_);
    running_.erase(rid);
}

std::shared_ptr<HttpService> make_http_service(platform::Platform& platform, const std::string& identifier) {
    auto allowed = context::AccessTable::instance().scope_allow(1);
    platform::HttpClientOptions options{{allowed.begin(), allowed.end()}, ""};
    if (auto data = platform::data_home()) {
        std::string folder = *data + "/" + identifier;
        if (platform::make_private_dirs(folder)) options.cookie_jar = folder + "/cookies.txt";
    }
    auto client = platform.http_client(options);
    if (!client) {
        std::fprintf(stderr, "[http] %s\n", client.error().c_str());
        std::abort();
    }
    return std::make_shared<HttpService>(std::move(*client));
}

namespace http_operations {

std::shared_ptr<HttpService> service_of(OperationCall& call) {
    auto service = call.app.service_as<HttpService>("http");
    if (!service) call.reply.err(k_not_supported);
    return service;
}

json headers_json(const platform::HttpHeaders& headers) {
    json out = json::array();
    for (const auto& [name, value] : headers) out.push_back(json::array({name, value}));
    return out;
}

// http.fetch {method, url, headers: [[name, value]...], body?: text, bodyBase64?: text,
// maxBodyBytes?: the most of the body the page will read into memory} -> rid
void fetch(OperationCall& call) {
    auto service = service_of(call);
    if (!service) return;
    platform::HttpRequest request;
    auto url = string_arg(call, "url");
    if (!url) return call.reply.err(url.error());
    request.url = std::move(*url);
    auto method = optional_string_arg(call, "method");
    if (!method) return call.reply.err(method.error());
    request.method = method->value_or("GET");
    if (auto it = call.args.find("headers"); it != call.args.end() && !it->is_null()) {
        if (!it->is_array())
            return call.reply.err(invalid_arg(call, "headers", "a list of [name, value] pairs is expected"));
        for (const auto& pair : *it) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return call.reply.err(invalid_arg(call, "headers", "a list of [name, value] pairs is expected"));
            request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    auto body = optional_string_arg(call, "body");
    if (!body) return call.reply.err(body.error());
    auto body64 = optional_string_arg(call, "bodyBase64");
    if (!body64) return call.reply.err(body64.error());
    if (*body64) {
        auto bytes = base64_decode(**body64);
        if (!bytes) return call.reply.err(invalid_arg(call, "bodyBase64", "not base64"));
        request.body = std::move(*bytes);
    } else if (*body) {
        request.body = std::move(**body);
    }
    std::size_t body_limit = HttpService::k_body_limit;
    if (auto it = call.args.find("maxBodyBytes"); it != call.args.end() && !it->is_null()) {
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() == 0)
            return call.reply.err(invalid_arg(call, "maxBodyBytes", "a positive whole number is expected"));
        body_limit = static_cast<std::size_t>(it->get<std::uint64_t>());
    }
    auto rid = service->fetch(std::move(request), call.window_label, body_limit);
    if (!rid) return call.reply.err(rid.error());
    call.reply.ok(*rid);
}

Result<std::pair<uint64_t, std::shared_ptr<HttpService::Exchange>>> exchange_of(OperationCall& call,
                                                                                HttpService& service) {
    auto rid = integer_arg(call, "rid");
    if (!rid) return fail(rid.error());
    auto exchange = service.find(static_cast<uint64_t>(*rid));
    if (!exchange) return fail("unknown request " + std::to_string(*rid));
    return std::make_pair(static_cast<uint64_t>(*rid), exchange);
}

// http.fetch_send {rid} -> {status, statusText, url, headers}, once the head
// of the final answer is in; the body goes on arriving into the exchange
// until read_body takes it.
void send(OperationCall& call) {
    auto service = service_of(call);
    if (!service) return;
    auto found = exchange_of(call, *service);
    if (!found) return call.reply.err(found.error());
    auto [rid, exchange] = *found;
    if (exchange->sending) return call.reply.err("request " + std::to_string(rid) + " was sent already");
    exchange->sending = true;
    exchange->worker = std::make_shared<TaskQueue>(1);
    if (!service->started(rid, exchange)) return call.reply.err("Request canceled");
    exchange->worker->post(call.reply, [service, rid, exchange, reply = call.reply] {
        platform::BodyStream& body = *exchange->body;
        platform::ResponseSink sink{[&](platform::HttpResponse head) {
                                        json meta = {{"status", head.status},
                                                     {"statusText", head.status_text},
                                                     {"url", head.url},
                                                     {"headers", headers_json(head.headers)},
                                                     {"rid", rid}};
                                        exchange->status = head.status;
                                        exchange->answered = true;
                                        service->answered(rid);
                                        reply.ok(meta);
                                    },
                                    [&](std::string_view bytes) {
                                        // Nobody will read what comes: stop.
                                        if (body.abandoned()) return false;
                                        // May wait here until someone takes the body.
                                        body.append(bytes);
                                        return !body.abandoned() && !exchange->cancelled;
                                    }};
        // A transfer that throws (a body past what memory holds) fails like
        // one cut short: before its head the send answers the reason, after
        // it the body's reader gets it.
        Result<void> done;
        try {
            done = exchange->request->stream(exchange->cancelled, sink);
        } catch (...) {
            done = fail(thrown_text(std::current_exception()));
        }
        service->ended(rid);
        if (done) return body.finish();
        if (exchange->answered) return body.fail(done.error());
        service->forget(rid);
        reply.err(done.error());
    });
}

// http.fetch_read_body {rid} -> the body, once: raw bytes as they arrive when
// the page asked for bytes (the GET of the bridge), the whole body as base64
// text on the message road. A body cut short rejects.
void read_body(OperationCall& call) {
    auto service = service_of(call);
    if (!service) return;
    auto found = exchange_of(call, *service);
    if (!found) return call.reply.err(found.error());
    auto [rid, exchange] = *found;
    if (!exchange->answered) return call.reply.err("request " + std::to_string(rid) + " has no response yet");
    service->forget(rid);
    if (call.reply.takes_bytes()) return call.reply.ok_stream(exchange->body, -1);
    // The message road has only text; tens of MB are encoded off the main thread.
    exchange->body->when_complete([service, reply = call.reply](Result<std::string> whole) {
        if (!whole) return reply.err(whole.error());
        service->pool().post(reply, [reply, body = std::move(*whole)] { reply.ok(base64_encode(body)); });
    });
}

void cancel(OperationCall& call) {
    auto service = service_of(call);
    if (!service) return;
    auto found = exchange_of(call, *service);
    if (found) {
        found->second->cancelled = true;
        found->second->body->release_hold();
    }
    call.reply.ok(nullptr);
}

void cancel_body(OperationCall& call) {
    auto service = service_of(call);
    if (!service) return;
    auto rid = integer_arg(call, "rid");
    if (!rid) return call.reply.err(rid.error());
    // A body nobody will read stops arriving.
    if (auto exchange = service->find(static_cast<uint64_t>(*rid))) exchange->body->abandon();
    service->forget(static_cast<uint64_t>(*rid));
    call.reply.ok(nullptr);
}
// http.fetch_save_body {fileName, rid, downloadDir?} -> the saved file, as
// save_downloaded_file answers: the unread body this service holds for the
// window, written to the new file as it arrives, off the main thread; the
// file is created at once under its free name and removed again when the
// download fails or is cut short.
void save_body(OperationCall& call) {
    uint64_t rid = call.args.at("rid").get<uint64_t>();
    auto http = call.app.service_as<HttpService>("http");
    if (!http) return call.reply.err("no unread response body " + std::to_string(rid));
    auto claimed = http->claim(rid, call.window_label);
    if (!claimed) return call.reply.err(claimed.error());
    std::shared_ptr<HttpService::Exchange> exchange = std::move(*claimed);
    long status = exchange->status;
    if (status < 200 || status > 299) {
        exchange->body->abandon();
        return call.reply.err("download failed with status " + std::to_string(status));
    }
    http->pool().post(call.reply, [&app = call.app, exchange, reply = call.reply, args = call.args] {
        auto created = commands::bodies::create_download(app, args);
        if (!created) {
            exchange->body->abandon();
            return reply.err(created.error());
        }
        commands::bodies::write_arriving(exchange->body, std::move(*created), reply);
    });
}

}  // namespace http_operations

}  // namespace norvu::app::services
