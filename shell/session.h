// The program-wide state of one run, kept in one place so tests can build it fresh.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/input_fields.h"
#include "console/kit.h"
#include "console/screen_clock.h"
#include "console/terminal.h"
#include "data/board/conference_files.h"
#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/platform/clock.h"
#include "data/platform/file_layer.h"
#include "data/platform/shared_access.h"
#include "data/safety/history_recorder.h"
#include "editor/editor.h"
#include "editor/screen_warnings.h"
#include "shell/switches.h"

namespace shell {

// Which of the two modes the command tail chose.
enum class Mode { Interactive, CommandLine };

// Waits for the data layer's retries show the screen first, so that the
// operator sees what the program is doing while it waits for the board.
class PresentingClock final : public data::Clock {
 public:
  PresentingClock(data::Clock& inner, console::Kit& kit) : inner_(inner), kit_(kit) {}
  data::LocalTime now() override { return inner_.now(); }
  void sleepMs(unsigned milliseconds) override {
    kit_.present();
    inner_.sleepMs(milliseconds);
  }

 private:
  data::Clock& inner_;
  console::Kit& kit_;
};

// Everything the behaviour needs: the terminal and its kit with the input
// fields and the screen clock, the clock, the file layer with its file
// variables, the conference record with its count and index, the node
// files, the editor, the command text and the environment. Built once per
// run (and per test).
struct Session {
  Session(console::Terminal& terminal, data::Clock& systemClock, data::FileLayer& fileLayer,
          console::TimeSource& timeSource, std::string commandTail,
          data::EnvironmentLookup environmentLookup = data::processEnvironment)
      : kit(terminal),
        fields(kit),
        screenClock(kit, timeSource),
        clock(systemClock, kit),
        shared(fileLayer, clock),
        files(shared),
        history(fileLayer, clock, environmentLookup),
        nodes(shared, environmentLookup),
        warnings(kit),
        messages(shared, nodes, warnings),
        editor({kit, fields, screenClock, files, nodes, warnings, shared, messages, closingNotes,
                &history}),
        switches(std::move(commandTail)),
        environment(std::move(environmentLookup)) {}

  console::Kit kit;
  console::InputFields fields;
  console::ScreenClock screenClock;
  PresentingClock clock;
  data::SharedAccess shared;
  data::ConferenceFiles files;
  // Writes each record change into the history as it is made; told how by the mode.
  data::HistoryRecorder history;
  data::NodeFiles nodes;
  editor::ScreenWarnings warnings;
  data::MessageFiles messages;
  // Lines for standard error, each after "torv: ", once the terminal is given back at the end
  // of the run, whichever way it ends: what the sysop should know that the screens do not say
  // (a setting that was not taken, why a backup was not made, on a terminal the command-line
  // edit's report). Set by the mode that found it; before the editor, which keeps its own
  // there.
  std::vector<std::string> closingNotes;
  editor::Editor editor;
  // The command text: the command tail as DOS would hand it over (a leading
  // blank, then the words), with the response file's lines once loaded.
  Switches switches;
  // Where the command-line mode says which words had no effect and, with -v, what it changed,
  // as it goes: the plain error output when the run draws nothing; null when it draws, and the
  // lines go to closingNotes then, as the screen is on the terminal. Set by runSession.
  std::FILE* reportStream = nullptr;
  // Where the drive letters of DOS paths lead: the node files' directories and a response
  // file named as a DOS path.
  data::EnvironmentLookup environment;
};

}  // namespace shell
