/*
 * Follows sinks through connection points: finding and listing the points, connecting with Advise,
 * disconnecting by cookie, and the snapshots taken of live connections. Source forwards container
 * calls to the ConnectionPointContainer it owns, and references to its points land on its own
 * count. Sinks are stack objects whose refs() shows who holds them: a connection accounts for one
 * reference, a snapshot for another. They are declared before the source because its destruction
 * releases those still connected.
 */
#include "platform/connection_points.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/property_notify_sink.h"
#include "tests/platform/counting_object.h"

namespace platform {
namespace {

using platform_test::CountingObject;

const IID kEvents = MakeGuid(0x0BADF00D, 0x1234, 0x5678, 0x9ABC, 0xDEF012345678);

// An object with two connection points, counting its references.
class Source final : public IConnectionPointContainer {
 public:
  // The order of the AddPoint calls is the order of enumeration, kEvents first. The first
  // reference stays in use after the second call, so adding a point must not move earlier ones.
  Source() : points_(this), events_(points_.AddPoint(kEvents)), notify_(points_.AddPoint(IID_IPropertyNotifySink)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only there to be read; nothing is deleted at zero, as the source lives on the
  // test's stack.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return points_.EnumConnectionPoints(points);
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.FindConnectionPoint(iid, point);
  }

  uint32_t refs() const { return refs_; }
  ConnectionPoint& events() { return events_; }
  void Disconnect() { points_.DisconnectAll(); }

 private:
  uint32_t refs_ = 0;
  // Must stay ahead of the two references: members are initialised in declaration order, and both
  // are bound to points this one creates.
  ConnectionPointContainer points_;
  ConnectionPoint& events_;
  ConnectionPoint& notify_;
};

// Reduces a Sinks() snapshot to bare addresses, with null for an empty place. The snapshot's
// references are gone on return, so the result is for comparing only and leaves refs()
// undisturbed.
std::vector<IUnknown*> Places(const ConnectionPoint& point) {
  std::vector<IUnknown*> places;
  for (const auto& sink : point.Sinks()) places.push_back(sink.Get());
  return places;
}

TEST(ConnectionPoints, ContainerFindsItsPointsOnly) {
  Source source;
  for (const IID& iid : {kEvents, IID_IPropertyNotifySink}) {
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source.FindConnectionPoint(iid, point.Put()), S_OK);
    IID answered{};
    EXPECT_EQ(point->GetConnectionInterface(&answered), S_OK);
    EXPECT_EQ(answered, iid);
    // The point's references are the container's.
    EXPECT_EQ(source.refs(), 1u);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), &source);
    // One reference through the point and one through the container pointer just fetched.
    EXPECT_EQ(source.refs(), 2u);
    // The way back to the container is GetConnectionPointContainer; a point does not answer for
    // that interface in QueryInterface.
    ComPtr<IConnectionPointContainer> notThere;
    EXPECT_EQ(point.As(IID_IConnectionPointContainer, &notThere), E_NOINTERFACE);
  }
  EXPECT_EQ(source.refs(), 0u);

  // Preset to a valid point, so null afterwards shows that the failed search cleared it.
  IConnectionPoint* none = &source.events();
  EXPECT_EQ(source.FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
}

TEST(ConnectionPoints, ContainerEnumeratesPointsInOrder) {
  Source source;
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source.EnumConnectionPoints(points.Put()), S_OK);
  IConnectionPoint* got[3] = {};
  uint32_t fetched = 0;
  // Asking for three when two exist delivers both and reports the shortfall as S_FALSE.
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID first{}, second{};
  got[0]->GetConnectionInterface(&first);
  got[1]->GetConnectionInterface(&second);
  EXPECT_EQ(first, kEvents);
  EXPECT_EQ(second, IID_IPropertyNotifySink);
  // Next hands over a reference with each pointer; without these releases the source's count would
  // not return to 0.
  got[0]->Release();
  got[1]->Release();
  points.Reset();
  EXPECT_EQ(source.refs(), 0u);
}

TEST(ConnectionPoints, CookiesAndPlacesKeepConnectionOrder) {
  CountingObject a(true, {kEvents}), b(true, {kEvents}), c(true, {kEvents}), d(true, {kEvents});
  Source source;  // after the sinks, which must outlive it
  ConnectionPoint& point = source.events();
  uint32_t ca = 0, cb = 0, cc = 0, cd = 0;
  ASSERT_EQ(point.Advise(&a, &ca), S_OK);
  ASSERT_EQ(point.Advise(&b, &cb), S_OK);
  ASSERT_EQ(point.Advise(&c, &cc), S_OK);
  // Cookies count up from 1, which leaves 0 to mean no connection.
  EXPECT_EQ(ca, 1u);
  EXPECT_EQ(cb, 2u);
  EXPECT_EQ(cc, 3u);
  EXPECT_EQ(a.refs(), 1u);
  EXPECT_EQ(Places(point), (std::vector<IUnknown*>{&a, &b, &c}));

  // A released connection leaves an empty place; its cookie is dead.
  ASSERT_EQ(point.Unadvise(cb), S_OK);
  EXPECT_EQ(b.refs(), 0u);
  EXPECT_EQ(Places(point), (std::vector<IUnknown*>{&a, nullptr, &c}));
  EXPECT_EQ(point.Unadvise(cb), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.Unadvise(99), CONNECT_E_NOCONNECTION);

  // New connections go last, with a fresh cookie.
  ASSERT_EQ(point.Advise(&d, &cd), S_OK);
  // The cookie is 4 and not the freed 2, so a client still holding the old cookie cannot cut off
  // the newer sink.
  EXPECT_EQ(cd, 4u);
  EXPECT_EQ(Places(point), (std::vector<IUnknown*>{&a, nullptr, &c, &d}));

  // Empty places at the end go away.
  ASSERT_EQ(point.Unadvise(cd), S_OK);
  ASSERT_EQ(point.Unadvise(cc), S_OK);
  // Removing d leaves a, null, c; removing c then uncovers the null b left behind, and both places
  // are trimmed.
  EXPECT_EQ(Places(point), (std::vector<IUnknown*>{&a}));
  EXPECT_EQ(c.refs(), 0u);
  EXPECT_EQ(d.refs(), 0u);
  ASSERT_EQ(point.Unadvise(ca), S_OK);
  EXPECT_EQ(a.refs(), 0u);
  EXPECT_TRUE(point.Sinks().empty());
}

TEST(ConnectionPoints, AdviseNeedsThePointsInterfaceOrDispatch) {
  CountingObject neither(false);
  CountingObject dispatchOnly(true);
  Source source;
  ConnectionPoint& point = source.events();
  // Preset to non-zero, so the 0 after the refusal shows that Advise wrote it.
  uint32_t cookie = 5;
  EXPECT_EQ(point.Advise(&neither, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  // A refused sink must not be left with a reference from being asked for its interfaces.
  EXPECT_EQ(neither.refs(), 0u);
  EXPECT_EQ(point.Advise(nullptr, &cookie), E_POINTER);

  // This sink lacks kEvents and is accepted for its IDispatch alone.
  ASSERT_EQ(point.Advise(&dispatchOnly, &cookie), S_OK);
  const auto sinks = point.Sinks();
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_EQ(static_cast<IDispatch*>(sinks[0].Get()), &dispatchOnly);
  EXPECT_EQ(dispatchOnly.refs(), 2u);  // the point's and the snapshot's
}

TEST(ConnectionPoints, EnumerationIsASnapshotOfLiveConnections) {
  CountingObject a(true, {kEvents}), b(true, {kEvents}), c(true, {kEvents});
  Source source;
  ConnectionPoint& point = source.events();
  uint32_t ca, cb, cc;
  point.Advise(&a, &ca);
  point.Advise(&b, &cb);
  point.Advise(&c, &cc);
  point.Unadvise(cb);

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point.EnumConnections(connections.Put()), S_OK);
  point.Unadvise(cc);  // does not show in the snapshot, which keeps c alive
  EXPECT_EQ(c.refs(), 1u);

  CONNECTDATA got[3] = {};
  uint32_t fetched = 0;
  // The fetched count may be left out when one item is requested, since the result code tells
  // whether it came. For three items a null count is E_INVALIDARG, as checked below.
  ASSERT_EQ(connections->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].pUnk, &a);
  EXPECT_EQ(got[0].dwCookie, ca);
  got[0].pUnk->Release();

  ComPtr<IEnumConnections> clone;
  // Taken after a was read, so the clone's next item is c.
  ASSERT_EQ(connections->Clone(clone.Put()), S_OK);
  // b was disconnected before the snapshot was made, so c is the only item left.
  EXPECT_EQ(connections->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].pUnk, &c);
  EXPECT_EQ(got[0].dwCookie, cc);
  got[0].pUnk->Release();
  EXPECT_EQ(connections->Next(3, got, nullptr), E_INVALIDARG);

  // The clone started where the original was.
  ASSERT_EQ(clone->Skip(1), S_OK);
  // The snapshot holds a and c; the clone began at c, so the first Skip used up the last item.
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  ASSERT_EQ(clone->Reset(), S_OK);
  ASSERT_EQ(clone->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(got[0].pUnk, &a);
  EXPECT_EQ(got[1].pUnk, &c);
  got[0].pUnk->Release();
  got[1].pUnk->Release();

  // Both enumerators have to go before the counts are read. c is disconnected and held by them
  // alone, so it drops to 0, while a keeps the reference of its live connection.
  connections.Reset();
  clone.Reset();
  EXPECT_EQ(c.refs(), 0u);
  EXPECT_EQ(a.refs(), 1u);
  EXPECT_EQ(source.refs(), 0u);
}

TEST(ConnectionPoints, DestructionReleasesConnectedSinks) {
  CountingObject a(true, {kEvents}), notify(false, {IID_IPropertyNotifySink});
  {
    // The inner scope ends the source while both sinks still exist, so their counts can be read
    // afterwards. Neither is disconnected by hand.
    Source source;
    uint32_t cookie;
    ASSERT_EQ(source.events().Advise(&a, &cookie), S_OK);
    // Declared after the source and so released before it; the reference counts on the source and
    // must not outlast it.
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source.FindConnectionPoint(IID_IPropertyNotifySink, point.Put()), S_OK);
    ASSERT_EQ(point->Advise(&notify, &cookie), S_OK);
    EXPECT_EQ(notify.refs(), 1u);
  }
  EXPECT_EQ(a.refs(), 0u);
  EXPECT_EQ(notify.refs(), 0u);
}

TEST(ConnectionPoints, ContainerDisconnectsEveryPoint) {
  CountingObject a(true, {kEvents}), notify(false, {IID_IPropertyNotifySink});
  Source source;
  uint32_t cookie;
  ASSERT_EQ(source.events().Advise(&a, &cookie), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(source.FindConnectionPoint(IID_IPropertyNotifySink, point.Put()), S_OK);
  ASSERT_EQ(point->Advise(&notify, &cookie), S_OK);
  source.Disconnect();
  EXPECT_EQ(a.refs(), 0u);
  EXPECT_EQ(notify.refs(), 0u);
  EXPECT_TRUE(source.events().Sinks().empty());
  // The point itself is still usable after the disconnect, but the cookie from its own Advise, the
  // second one above, no longer names a connection.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

}  // namespace
}  // namespace platform
