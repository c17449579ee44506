/*
 * Holds the caller until a print job is known to be printed, by polling its status, and returns
 * normally just for a completed job or for a place of kind None. Failure and cancellation leave as
 * EPrinter with a text for the user. While a queue's job is open, a job window shows its state and
 * offers a cancel, and after a time limit the user is asked whether to go on.
 */
#include "printing/JobWait.h"

#include "core/WindowPorts.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace Pellory {

namespace {

using Platform::TJobPlace;
using Platform::TJobState;
using Platform::TJobStatus;

std::string Destination(const TJobPlace& place)
{
    return place.Kind == TJobPlace::File ? "to the file " + place.Where : "on the printer \"" + place.Where + "\"";
}

std::string WithReason(const std::string& text, const std::string& reason)
{
    return reason.empty() ? text : text + ": " + reason;
}

// Closes the job window however the wait ends.
struct TJobWindowShown {
    IJobWindow* Window = nullptr;
    bool Shown = false;
    std::string Text;
    void Show(const std::string& text)
    {
        // An unchanged text is not sent to the window again at each poll. Without a window the
        // wait runs on, and just the time limit's question can stop it.
        if (!Window || (Shown && text == Text)) return;
        Window->ShowJob(text);
        Shown = true;
        Text = text;
    }
    bool CancelPressed() { return Window && Shown && Window->CancelPressed(); }
    ~TJobWindowShown()
    {
        if (Window && Shown) Window->CloseJob();
    }
};

// Cancels the job and waits until the queue has let go of it. A job that was
// completed before the cancel reached it is printed: that is answered.
TJobStatus CancelAndSettle(Platform::IPrinter& printer, const TJobPlace& place)
{
    printer.CancelJob(place);
    const double start = Platform::SteadySeconds();
    TJobStatus status = printer.JobStatus(place);
    // Any state but Pending ends the wait, Unknown included. After JobCancelWait the last status
    // is returned even if it is still Pending, so the caller has to look at the state.
    while (status.State == TJobState::Pending && Platform::SteadySeconds() - start < JobCancelWait) {
        Platform::Sleep(JobPollPause);
        status = printer.JobStatus(place);
    }
    return status;
}

} // namespace

void WaitForJob(Platform::IPrinter& printer, const TJobPlace& place, const std::string& checkName)
{
    if (place.Kind == TJobPlace::None) return;
    TJobStatus status = printer.JobStatus(place);
    if (status.State == TJobState::Completed) return;
    // A file is there whole or not; only a queue's job can be waited for.
    if (place.Kind != TJobPlace::Queue)
        throw Platform::EPrinter(WithReason(checkName + " was not printed " + Destination(place), status.Reason));
    // Declared outside the loop, so that its destructor closes the window on every return and
    // exception below.
    TJobWindowShown window;
    window.Window = WindowPorts().Job;
    double waitStart = Platform::SteadySeconds();
    for (;;) {
        switch (status.State) {
        case TJobState::Completed: return;
        case TJobState::Failed:
            // A job that waits in a stopped queue would print once the queue is started again.
            printer.CancelJob(place);
            throw Platform::EPrinter(WithReason(checkName + " was not printed " + Destination(place), status.Reason));
        // An unanswered status is no failure, since the job may still print; it is polled on like
        // a pending one and just changes the window's text.
        case TJobState::Unknown:
        case TJobState::Pending: break;
        }

        std::string text = "Printing " + checkName + "\ron the printer \"" + place.Where + "\"";
        if (status.State == TJobState::Unknown)
            text += WithReason("\rThe print system does not answer", status.Reason);
        else if (!status.Reason.empty())
            text += "\r" + status.Reason;
        window.Show(text);

        Platform::Sleep(JobPollPause);
        bool stop = window.CancelPressed();
        if (!stop && Platform::SteadySeconds() - waitStart > JobWaitLimit) {
            // Any answer but Yes stops the job. The question is skipped when the cancel was
            // already pressed.
            stop = Platform::MessageDlg("The printer \"" + place.Where + "\" has not finished " + checkName + " in " +
                                            std::to_string(static_cast<int>(JobWaitLimit / 60)) +
                                            " minutes.\rKeep waiting?",
                                        Platform::TMsgDlgType::Confirmation, Platform::mbYes | Platform::mbNo) !=
                   Platform::mrYes;
            // Restarted after the answer, so the time the question stood open does not count and
            // the next one comes a full limit later.
            waitStart = Platform::SteadySeconds();
        }
        if (stop) {
            const TJobStatus after = CancelAndSettle(printer, place);
            // The job finished before the cancel took effect. Raising here would report a printed
            // check as not printed.
            if (after.State == TJobState::Completed) return;
            // Failed counts as the confirmed cancel. Pending or Unknown adds the warning, because
            // the check might still come out.
            throw Platform::EPrinter(checkName + " was cancelled " + Destination(place) + " and not printed" +
                                     (after.State == TJobState::Failed ? std::string()
                                                                       : WithReason("; the print system does not confirm the cancel", after.Reason)));
        }
        status = printer.JobStatus(place);
    }
}

} // namespace Pellory
