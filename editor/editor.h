// The interactive conference editor: the command loop and the commands behind its keys.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/input_fields.h"
#include "console/kit.h"
#include "console/screen_clock.h"
#include "data/board_warnings.h"
#include "data/conference_files.h"
#include "data/dos_result.h"
#include "data/message_files.h"
#include "data/node_files.h"
#include "data/record_toggles.h"
#include "data/shared_access.h"

namespace editor {

// What the editor works with; all of it belongs to the program's session.
struct EditorParts {
  console::Kit& kit;
  console::InputFields& fields;
  console::ScreenClock& clock;
  data::ConferenceFiles& files;
  data::NodeFiles& nodes;
  data::BoardWarnings& warnings;
  data::SharedAccess& shared;
  data::MessageFiles& messages;
};

class Editor {
 public:
  explicit Editor(EditorParts parts) : parts_(parts) {}

  // Shows the conference at the current index and carries out menu keys
  // until Q or Esc.
  void commandLoop();

  // The field commands of the menu.
  void editSecurity();
  void editDescription();
  void editPurgeDays();
  void findConference();
  // Appends a conference with the new-conference defaults and the typed
  // description and security level.
  void addConference();
  // Puts a new conference in front of a chosen one, rebuilding QMMCONF.DAT
  // from its working copy, and offers to move the message-base files of the
  // conferences behind it up by one number.
  void insertConference();
  // Removes a conference after a confirmation, rebuilding QMMCONF.DAT from
  // its working copy, and offers to erase its message-base files and move
  // those of the conferences behind it down by one number.
  void deleteConference();

 private:
  // One entry of the menu: its key, whether the command changes the record on screen (it then
  // needs a record of the file that was read), and what it does; none ends the loop.
  struct MenuCommand {
    int key;
    bool changesRecord;
    void (Editor::*run)();
  };
  // Every command of the menu, in the menu's order.
  static std::span<const MenuCommand> menu();

  // How a rebuild of QMMCONF.DAT from its working copy changes the records: an insert puts a
  // new one in front of the conference at a 1-based position, a delete leaves that one out.
  enum class Rebuild { Insert, Delete };

  // Brings the index back into the file: past the end to the first
  // conference, before the start to the last.
  void wrapIndex();
  // Waits for one of the menu's keys, upper-cased; other keys are dropped without a redraw.
  const MenuCommand& nextMenuCommand();

  void nextConference();
  void previousConference();
  void flip(data::Flag flag);
  void flipNetMail() { flip(data::Flag::NetMail); }
  void flipAccessEqual() { flip(data::Flag::AccessEqual); }
  void flipAllPublic() { flip(data::Flag::AllPublic); }
  void flipUserDeletion() { flip(data::Flag::UserDeletion); }
  void flipPackBackup() { flip(data::Flag::PackBackup); }

  // Whether the record on screen can be changed: it is a record of the file and it was read.
  // When not, a notice on the prompt row says why, and nothing changes.
  bool recordWritable();
  // The notice on the prompt row, with the refusal's tone, for two seconds or until a key.
  void refuseChange(std::string_view text);
  // Says so on the prompt row when a change of the record was not written.
  void reportUnsaved(data::DosResult written);
  // The number prompt of S and O, starting at value.
  console::NumberAnswer editNumberField(std::int16_t value, const char* prompt, std::int16_t min,
                                        std::int16_t max);

  // A warning popup over rows 15 to 17 for three seconds or until a key.
  void limitWarning(const char* text);
  void showWorking();
  // Asks for a new record's description and security level, shows each on
  // the record screen and keeps them in the buffer; false when the operator
  // gave up at either prompt (an empty description or security 0).
  bool typeNewRecord(const char* descriptionPrompt, const char* securityPrompt);

  // Insert's and delete's number prompt, 0 to count: the conference to work at, 0 when the
  // operator gave none. The prompt row is left blank in 15 on 0.
  std::int16_t readConferenceNumber(const console::PromptStyle& look, const char* prompt,
                                    std::uint16_t count);
  // The part that insert and delete share once the operator has said which conference: the
  // working copy, QMMCONF.DAT made anew and written back from it record by record, and the
  // rename question with the erase and the renames of the message-base files. False when the
  // operator gave up at the inserted record's prompts (the file is then back as it was).
  bool rebuildConferenceFile(Rebuild rebuild, std::int16_t position, std::uint16_t count);
  // The rename question and, on Yes, the erase and the renames; true when the files moved.
  bool moveMessageFilesAfter(Rebuild rebuild, std::int16_t position, std::uint16_t count);
  // Copies QMMCONF.DAT to its working copy QMMCONF.$$$; the program ends with
  // fatal error 6 when the copy is not complete, before QMMCONF.DAT is touched.
  void makeWorkingCopy();
  // Creates QMMCONF.DAT anew, empty; fatal error 3 when that fails.
  void recreateConferenceFile();
  // Types the new record of an insert into the buffer and writes it at
  // index `at` of the new file; false (after the file was put back) when the operator gave up.
  bool enterInsertedRecord(std::int16_t index, std::uint16_t count, std::int16_t at);
  // Copies record `from` of the working copy to record `to` of the rebuilt QMMCONF.DAT. A
  // record that is not read whole (fatal error 1) or not written whole (fatal error 3, as on a
  // full disk) stops the program there: going on would leave the rebuilt file short of that
  // record, or with another record's bytes in its place, and the command would end as if all
  // had gone well. The working copy still holds every record.
  void copyBackRecord(std::int16_t from, std::int16_t to);
  // Fatal error 3 when a record write of the rebuild did not go down whole.
  void checkRebuiltRecord(data::DosResult written);
  // Closes both files after a rebuild and counts the conferences again.
  void finishRebuild();
  // The rename question, starting at Yes; true to go on with the files.
  bool askRenameMessageFiles();

  EditorParts parts_;
  // Whether this turn's read of the record on screen failed: the buffer then holds the bytes of
  // the record shown before it.
  bool recordReadFailed_ = false;
};

}  // namespace editor
