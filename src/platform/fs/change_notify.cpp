#include "platform/fs/change_notify.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::mutex g_lock;
std::vector<std::pair<int, std::shared_ptr<ChangeListener>>> g_listeners;
int g_nextId = 1;

}  // namespace

int AddChangeListener(ChangeListener listener)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const int id = g_nextId++;
    g_listeners.emplace_back(id, std::make_shared<ChangeListener>(std::move(listener)));
    return id;
}

void RemoveChangeListener(int id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::erase_if(g_listeners, [id](const auto& e) { return e.first == id; });
}

void AnnounceChange(uint32_t event, const std::string& path, const std::string& newPath)
{
    std::vector<std::shared_ptr<ChangeListener>> listeners;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const auto& e : g_listeners) listeners.push_back(e.second);
    }
    for (const auto& l : listeners) (*l)(event, path, newPath);
}

}  // namespace platform
