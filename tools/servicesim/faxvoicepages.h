#pragma once
// The simulator's fax and voice pages: the fax and voice log pages, which hand out the progress
// items of a task a few at a time and each item once, and the call-back page.
//
// A task's items are scripted in ServiceState::progress ("number|duration|cost|status" each); a
// log page answers with the next ServiceState::progressPerPoll of them, each as
// "000|task|number|duration|cost|status\". Scripting the same item twice hands it out twice.
namespace servicesim {

class Simulator;

void installFaxVoicePages(Simulator& simulator);

} // namespace servicesim
