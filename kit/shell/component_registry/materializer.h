// How a host-registered component draws: its materializer is asked for one element per frame,
// given the node's props, id, base style and a few flags, and factories that build the node's
// children and slots on demand. A factory may be kept past the call: it builds while the runtime
// and the render it came from live, and refuses once either is gone.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/shell/component_registry/callbacks.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::component_registry {

// One child's or slot's element; the error text when it cannot be built (no window or
// application to build it with, or its runtime or render is gone).
using ElementFactory = std::function<std::expected<zoda::AnyElement, std::string>(zoda::Window*, zoda::App*)>;

struct MaterializeContext {
  std::string_view name;
  std::shared_ptr<const void> props;  // what the component's constructor built
  zoda::ElementId element_id;
  const zoda::StyleRefinement& base;
  bool disabled = false;
  bool selected = false;
  std::vector<ElementFactory> children;
  std::vector<std::pair<std::string, ElementFactory>> slots;
  uint64_t request = 0;  // one more per materialize call in the process
  zoda::Window& window;
  zoda::App& app;
  // The runtime that recorded the node, held weakly.
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime = {};

  // A function argument of the node's constructor (its callback id) as a callback that answers
  // an element: what a component calls to have the script draw a part of it.
  ComponentElementCallback element_callback(uint64_t callback) const {
    return ComponentElementCallback{runtime, callback, std::make_shared<bool>(false)};
  }
};

class ComponentMaterializer {
 public:
  virtual ~ComponentMaterializer() = default;
  virtual std::expected<zoda::AnyElement, std::string> materialize(MaterializeContext& cx) const = 0;
};

inline constexpr std::string_view FACTORY_RUNNING_TEXT = "component element factory is already running";
inline constexpr std::string_view NO_MATERIALIZER_TEXT = "the host registered it without a materializer";

// A registered component's materializer as one node's drawing holds it: the host's object shared,
// with a running flag of its own, so the host cannot draw the node again from inside its own call.
class ComponentElementFactory {
 public:
  static ComponentElementFactory make(std::shared_ptr<const ComponentMaterializer> host) {
    return ComponentElementFactory(std::move(host));
  }

  // The host's element; refused while this factory (or a copy of it) is in its call, and for a
  // component registered without a materializer.
  std::expected<zoda::AnyElement, std::string> build(MaterializeContext& cx) const {
    if (!host_) return std::unexpected(std::string(NO_MATERIALIZER_TEXT));
    if (*running_) return std::unexpected(std::string(FACTORY_RUNNING_TEXT));
    *running_ = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{*running_};
    return host_->materialize(cx);
  }
  bool running() const { return *running_; }
  const std::shared_ptr<const ComponentMaterializer>& host() const { return host_; }

 private:
  explicit ComponentElementFactory(std::shared_ptr<const ComponentMaterializer> host)
      : host_(std::move(host)), running_(std::make_shared<bool>(false)) {}
  std::shared_ptr<const ComponentMaterializer> host_;
  std::shared_ptr<bool> running_;
};

}  // namespace rizi_vivuz::component_registry
