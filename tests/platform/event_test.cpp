/*
 * Checks TNotifyEvent, a callable handler that can be saved, replaced by a wrapper that calls the
 * saved one, compared and restored. Bindings of the same object and method compare equal, and an
 * empty event does nothing when called. SafeCall runs code and passes error messages to the
 * installed application handler.
 */
#include "platform/event.h"
#include "platform/safe_call.h"

#include <gtest/gtest.h>

namespace {
struct Counter {
    int hits = 0;
    // Gives Bind a member function that takes the sender.
    void Hit(TObject*) { ++hits; }
};
} // namespace

TEST(EventTest, HandlerCanBeReadReplacedChainedAndRestored) {
    std::vector<std::string> calls;
    TNotifyEvent onClick = [&](TObject*) { calls.push_back("original"); };
    TNotifyEvent saved = onClick;
    onClick = [&, saved](TObject* sender) {
        saved(sender);
        calls.push_back("hook");
    };
    onClick(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"original", "hook"}));
    // The wrapping lambda is a different handler, so the comparison fails until the saved one is
    // assigned back.
    EXPECT_FALSE(onClick == saved);
    onClick = saved;
    EXPECT_TRUE(onClick == saved);
}

TEST(EventTest, MethodBindingsOfOneObjectAndMethodAreEqual) {
    Counter a, b;
    auto first = TNotifyEvent::Bind(&a, &Counter::Hit);
    EXPECT_TRUE(first == TNotifyEvent::Bind(&a, &Counter::Hit));
    EXPECT_FALSE(first == TNotifyEvent::Bind(&b, &Counter::Hit));
    first(nullptr);
    EXPECT_EQ(a.hits, 1);
    TNotifyEvent empty;
    EXPECT_TRUE(empty == nullptr);
    empty(nullptr); // an unassigned event does nothing
}

TEST(EventTest, SafeCallSwallowsAbortAndReportsOtherErrors) {
    QStringList shown;
    SetApplicationErrorHandler([&](const QString& m) { shown << m; });
    // Abort shows nothing; only the two thrown messages reach the handler, in order.
    SafeCall([] { Abort(); });
    SafeCall([] { throw Exception("Dosya bulunamadı"); });
    SafeCall([] { throw std::runtime_error("boom"); });
    // Clearing the handler stops later calls from writing into this test's local list after it is
    // gone.
    SetApplicationErrorHandler(nullptr);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Dosya bulunamadı"), QStringLiteral("boom")}));
}
