/*
 * Keeps plug-ins in a map under one mutex and hands out shared pointers, so a plug-in stays alive
 * after the lock is released.
 */
#include "shell/plugin.h"

namespace ombrel::shell {

Status PluginRegistry::add(const std::string& name, std::shared_ptr<Plugin> plugin) {
  if (name.empty() || !plugin) return fail("无法注册插件");
  std::lock_guard lock(mu_);
  // emplace leaves an existing entry untouched, so the first registration wins.
  if (!plugins_.emplace(name, std::move(plugin)).second) return fail("插件 " + name + " 已注册");
  return {};
}

std::shared_ptr<Plugin> PluginRegistry::find(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : it->second;
}

std::map<std::string, std::shared_ptr<Plugin>> PluginRegistry::all() const {
  std::lock_guard lock(mu_);
  return plugins_;
}

}  // namespace ombrel::shell
