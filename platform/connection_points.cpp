/*
 * Connects event sinks to an object's outgoing interfaces. A ConnectionPointContainer owns its
 * ConnectionPoints; in each, Advise stores a sink under a cookie, Unadvise takes it out by that
 * cookie, and Sinks gives a snapshot to use without the lock. Each point guards its slots with its
 * own mutex and releases removed sinks outside it. Points have no count of their own: AddRef and
 * Release go to the container.
 */
#include "platform/connection_points.h"

#include <new>
#include <utility>

#include "platform/enumerator.h"

namespace platform {

namespace {

struct HeldConnection {
  ComPtr<IUnknown> sink;
  uint32_t cookie;
};

// CONNECTDATA carries a raw pointer, so the receiver gets a reference of its own and must release
// it.
CONNECTDATA EmitConnection(const HeldConnection& c) {
  c.sink->AddRef();
  return CONNECTDATA{c.sink.Get(), c.cookie};
}

IConnectionPoint* EmitPoint(const ComPtr<IConnectionPoint>& p) {
  p->AddRef();
  return p.Get();
}

using ConnectionEnumerator = SnapshotEnumerator<IEnumConnections, CONNECTDATA, HeldConnection, EmitConnection>;
using PointEnumerator =
    SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>, EmitPoint>;

}  // namespace

// container_ is a plain pointer: a counted one would form a cycle with the object that owns the
// point.
ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID iid)
    : container_(container), iid_(iid) {}

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t ConnectionPoint::AddRef() { return container_->AddRef(); }
uint32_t ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  container_->AddRef();
  *container = container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  ComPtr<IUnknown> held;
  // A sink without the exact event interface is still accepted if it offers IDispatch. Both
  // queries run the sink's code, hence before the lock.
  if (FAILED(sink->QueryInterface(iid_, held.PutVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, held.PutVoid()))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  std::lock_guard lock(mutex_);
  if (nextCookie_ == 0) return CONNECT_E_ADVISELIMIT;  // every cookie has been used
  try {
    slots_.push_back(Slot{nextCookie_, held.Get()});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The slot owns the reference from here on. Detaching only after push_back lets held release the
  // sink if the vector cannot grow.
  held.Detach();
  *cookie = nextCookie_++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
  IUnknown* released = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
      if (slot.cookie == cookie && slot.sink != nullptr) {
        released = slot.sink;
        // The slot is emptied, not erased, and only empty slots at the end are removed: with
        // cookies 1, 2 and 3, Unadvise(2) leaves a gap and Unadvise(3) then drops both slots.
        slot.sink = nullptr;
        break;
      }
    }
    while (!slots_.empty() && slots_.back().sink == nullptr) slots_.pop_back();
  }
  if (released == nullptr) return CONNECT_E_NOCONNECTION;
  // Outside the lock: the sink's release may call back into the point.
  released->Release();
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = nullptr;
  std::shared_ptr<ConnectionEnumerator::Items> items;
  try {
    items = std::make_shared<ConnectionEnumerator::Items>();
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) {
      if (slot.sink != nullptr) items->push_back(HeldConnection{ComPtr<IUnknown>(slot.sink), slot.cookie});
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return ConnectionEnumerator::Create(IID_IEnumConnections, std::move(items), 0, connections);
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> sinks;
  sinks.reserve(slots_.size());
  // A slot emptied in the middle gives a null entry, so callers must test each pointer.
  for (const auto& slot : slots_) sinks.emplace_back(slot.sink);
  return sinks;
}

void ConnectionPoint::DisconnectAll() {
  std::vector<Slot> slots;
  {
    std::lock_guard lock(mutex_);
    // With the slots swapped out, a sink's Release may call Advise or Unadvise without deadlock or
    // disturbing the loop below.
    slots.swap(slots_);
  }
  for (const auto& slot : slots) {
    if (slot.sink != nullptr) slot.sink->Release();
  }
}

ConnectionPoint& ConnectionPointContainer::AddPoint(REFIID iid) {
  // The unique_ptr keeps the returned reference valid when points_ grows. Nothing locks points_,
  // so add points before other threads use the container.
  points_.push_back(std::make_unique<ConnectionPoint>(self_, iid));
  return *points_.back();
}

ConnectionPoint* ConnectionPointContainer::Find(REFIID iid) const {
  for (const auto& p : points_) {
    if (p->Iid() == iid) return p.get();
  }
  return nullptr;
}

void ConnectionPointContainer::DisconnectAll() {
  for (const auto& p : points_) p->DisconnectAll();
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** point) const {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = Find(iid);
  if (found == nullptr) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) const {
  if (points == nullptr) return E_POINTER;
  *points = nullptr;
  std::shared_ptr<PointEnumerator::Items> items;
  try {
    items = std::make_shared<PointEnumerator::Items>();
    // Each item takes a reference, which counts on the container and keeps it alive as long as the
    // snapshot.
    for (const auto& p : points_) items->emplace_back(p.get());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return PointEnumerator::Create(IID_IEnumConnectionPoints, std::move(items), 0, points);
}

}  // namespace platform
