// A reusable implementation of connection points for component objects;
// the interfaces are the public header norvogmfile3/connection_points.h.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "norvogmfile3/connection_points.h"

namespace platform {

// One outgoing interface of an object, embedded in that object. It counts
// no reference on its container: its AddRef and Release are the
// container's, so the point lives exactly as long as the object, and a
// client holding the point keeps the object alive.
//
// Advise asks the sink for the point's interface, or failing that for
// IDispatch (CONNECT_E_CANNOTCONNECT when it has neither), and keeps that
// reference. Cookies count up from 1 and are not reused. Unadvise leaves
// an empty place where the connection was, so that the places keep
// connection order; empty places at the end are dropped. The destructor
// releases every sink still connected.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, REFIID iid);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  // Answers IUnknown and IConnectionPoint only (the point is an object of
  // its own as far as identity goes).
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
  HRESULT Unadvise(uint32_t cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  const IID& Iid() const noexcept { return iid_; }

  // The connected sinks in connection order, one place per connection
  // still in the list; a released connection's place is null. Each sink is
  // the pointer it gave for the point's IID (or for IDispatch), held as
  // IUnknown*; for a dispinterface it is an IDispatch. The snapshot holds
  // its own references, so sinks may Advise or Unadvise while it is walked.
  std::vector<ComPtr<IUnknown>> Sinks() const;

  // Releases every sink (the destructor does this too).
  void DisconnectAll();

 private:
  struct Slot {
    uint32_t cookie;
    IUnknown* sink;  // counted; null once released
  };

  IConnectionPointContainer* container_;  // not counted
  IID iid_;
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  uint32_t nextCookie_ = 1;
};

// The connection points of one object, for its IConnectionPointContainer
// methods to forward to. Owns the points it makes.
class ConnectionPointContainer {
 public:
  explicit ConnectionPointContainer(IConnectionPointContainer* self) : self_(self) {}
  ConnectionPointContainer(const ConnectionPointContainer&) = delete;
  ConnectionPointContainer& operator=(const ConnectionPointContainer&) = delete;

  // A new point for iid, listed after the others. Call during construction.
  ConnectionPoint& AddPoint(REFIID iid);
  // The point for iid, or null.
  ConnectionPoint* Find(REFIID iid) const;

  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) const;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) const;

  // Releases the sinks of every point (destroying the points does too);
  // for an object's destructor, while the object is still whole.
  void DisconnectAll();

 private:
  IConnectionPointContainer* self_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace platform
