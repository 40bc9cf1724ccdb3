// The store's page operations: each validates its arguments on the calling
// thread and runs on the store's queue, one after the other.

#include <nlohmann/json.hpp>
#include <string>

#include "app/services/operation.hpp"
#include "app/services/store.hpp"
#include "app/services/store_file.hpp"

namespace norvu::app::services {

namespace store_operations {

using nlohmann::json;

std::shared_ptr<StoreService> service_of(OperationCall& call) {
    auto service = call.app.service_as<StoreService>("store");
    if (!service) call.reply.err(k_not_supported);
    return service;
}

// Runs `work` on the store's queue with the validated name and key.
template <class Work>
void queued(OperationCall& call, bool needs_key, Work work) {
    auto service = service_of(call);
    if (!service) return;
    auto name = string_arg(call, "path");
    if (!name) return call.reply.err(name.error());
    std::string key;
    if (needs_key) {
        auto read = string_arg(call, "key");
        if (!read) return call.reply.err(read.error());
        key = std::move(*read);
    }
    json args = call.args;
    service->queue().post(call.reply, [service, reply = call.reply, name = std::move(*name), key = std::move(key),
                                       args = std::move(args), work]() { work(*service, reply, name, key, args); });
}

template <class T>
void answer(const commands::Reply& reply, Result<T> result) {
    if (!result) return reply.err(result.error());
    reply.ok(json(*result));
}

void answer(const commands::Reply& reply, Result<void> result) {
    if (!result) return reply.err(result.error());
    reply.ok(nullptr);
}

using Args = const json&;
using Reply = const commands::Reply&;
using Name = const std::string&;

void load(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) {
        auto loaded = s.load(n);
        if (!loaded) return r.err(loaded.error());
        r.ok(n);
    });
}

void get_store(OperationCall& call) {
    queued(call, false,
           [](StoreService& s, Reply r, Name n, Name, Args) { r.ok(s.is_loaded(n) ? json(n) : json(nullptr)); });
}

void set(OperationCall& call) {
    auto value = call.args.find("value");
    if (value == call.args.end()) return call.reply.err(invalid_arg(call, "value", "missing required key value"));
    // Refused here, before it is copied: saved, the next start could not
    // read the file back and would set it aside whole.
    if (nests_deeper_than(*value, k_max_entry_nesting))
        return call.reply.err(invalid_arg(
            call, "value",
            "nested deeper than " + std::to_string(k_max_entry_nesting) + " levels, more than a store file holds"));
    queued(call, true, [](StoreService& s, Reply r, Name n, Name k, Args a) { answer(r, s.set(n, k, a["value"])); });
}

void get(OperationCall& call) {
    queued(call, true, [](StoreService& s, Reply r, Name n, Name k, Args) { answer(r, s.get(n, k)); });
}
void has(OperationCall& call) {
    queued(call, true, [](StoreService& s, Reply r, Name n, Name k, Args) { answer(r, s.has(n, k)); });
}
void remove(OperationCall& call) {
    queued(call, true, [](StoreService& s, Reply r, Name n, Name k, Args) { answer(r, s.remove(n, k)); });
}
void clear(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.clear(n)); });
}
void keys(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.keys(n)); });
}
void values(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.values(n)); });
}
void entries(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.entries(n)); });
}
void length(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.length(n)); });
}
void reload(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.reload(n)); });
}
void save(OperationCall& call) {
    queued(call, false, [](StoreService& s, Reply r, Name n, Name, Args) { answer(r, s.save(n)); });
}
}  // namespace store_operations

}  // namespace norvu::app::services
