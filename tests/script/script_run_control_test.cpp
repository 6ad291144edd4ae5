#include "script_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Runner {
    TScriptEngine Engine;
    QString Output;

    Runner() {
        UsePointFormat();
        RegisterPrint(Engine, Output);
    }
    bool Run(const QString& script) {
        Engine.SetScript(script);
        EXPECT_TRUE(Engine.Compile()) << Engine.ErrorText().toStdString();
        return Engine.Execute();
    }
};

// A loop that never ends, guarded by handlers that must not swallow the stop.
const char* kRunaway = R"(begin
  try
    try
      while True do
        try
        except
          Print('swallowed');
        end;
    except
      Print('caught');
    end;
  finally
    Print('cleanup');
  end;
end.)";

TEST(ScriptRunControl, StopRequestFromAnotherThreadEndsARunawayLoop) {
    Runner r;
    // a request made before the run starts is dropped by it, so on a busy machine (a slow compile)
    // one request could come too early: the other thread asks until the run has ended
    std::atomic<bool> ended{false};
    std::thread stopper([&r, &ended] {
        while (!ended.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            r.Engine.RequestStop();
        }
    });
    const bool ran = r.Run(kRunaway);
    ended.store(true);
    stopper.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(r.Engine.Stopped());
    EXPECT_EQ(r.Engine.LastError(), "Script stopped");
    EXPECT_EQ(r.Engine.LastErrorPos().Row, 4); // the loop
    EXPECT_EQ(r.Output, "cleanup\n");          // finally runs, except handlers do not

    // the next run is not stopped by the earlier request
    r.Output.clear();
    EXPECT_TRUE(r.Run("begin Print('again'); end."));
    EXPECT_FALSE(r.Engine.Stopped());
    EXPECT_EQ(r.Output, "again\n");
}

// The idle handler lets the GUI serve its events while a script runs, again and again, so a timer
// can stop it. The timer stops the run once it has seen the handler called three times, which
// leaves no room for a busy machine's scheduling to decide the outcome.
TEST(ScriptRunControl, TimerServedByTheIdleHandlerStopsTheRun) {
    Runner r;
    int idleCalls = 0;
    r.Engine.SetIdleHandler(
        [&idleCalls] {
            ++idleCalls;
            QCoreApplication::processEvents();
        },
        10);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (idleCalls >= 3)
            r.Engine.RequestStop();
    });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(r.Run("var i: Integer; begin i := 0; repeat i := i + 1; until i < 0; end."));
    EXPECT_TRUE(r.Engine.Stopped());
    EXPECT_GE(idleCalls, 3);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(ScriptRunControl, TimeBudgetEndsEachRunThatOverrunsIt) {
    Runner r;
    r.Engine.SetBudget({100, 0});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(r.Run("procedure Quick; begin Print('quick'); end;\n"
                       "procedure Forever; begin while True do; end;\n"
                       "procedure Nap; begin Sleep(600000); end;\n"
                       "begin Forever; end."));
    EXPECT_EQ(r.Engine.LastError(), "Script time limit of 100 ms exceeded");
    EXPECT_EQ(r.Engine.LastErrorPos().Row, 2);
    // the budget is per call: a quick call after it runs, a long one stops again, Sleep too
    r.Engine.CallProc("Quick");
    EXPECT_EQ(r.Output, "quick\n");
    EXPECT_THROW(r.Engine.CallProc("Forever"), EScriptStopped);
    try {
        r.Engine.FindProc("Nap")();
        ADD_FAILURE() << "Sleep outlived the budget";
    } catch (const EScriptStopped& e) {
        EXPECT_EQ(e.Reason, TScriptStopReason::Time);
    }
    EXPECT_LT(clock.elapsed(), 5000);
}

// Steps are loop iterations, jumps back and calls: a budget of ten lets three rounds of a loop that
// calls IntToStr and Print run, and stops endless recursion before the stack does.
TEST(ScriptRunControl, StepBudgetIsExact) {
    Runner r;
    r.Engine.SetBudget({0, 10});
    EXPECT_FALSE(r.Run("var n: Integer; begin for n := 1 to 100 do Print(IntToStr(n)); end."));
    EXPECT_EQ(r.Engine.LastError(), "Script step limit of 10 steps exceeded");
    EXPECT_EQ(r.Output, "1\n2\n3\n");

    r.Engine.SetBudget({0, 1000});
    EXPECT_FALSE(r.Run("procedure R; begin R; end; begin R; end."));
    EXPECT_TRUE(r.Engine.Stopped());
    EXPECT_FALSE(r.Run("label L; begin L: goto L; end."));
    EXPECT_TRUE(r.Engine.Stopped());
}

} // namespace
