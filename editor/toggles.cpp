// The five flag toggles.
#include "editor/toggles.h"

namespace editor {
namespace {

void flip(data::ConferenceFiles& files, std::uint8_t data::ConferenceRecord::*flag) {
  std::uint8_t& value = files.current.*flag;
  value = value == 0 ? 1 : 0;
  writeCurrent(files);
}

}  // namespace

void writeCurrent(data::ConferenceFiles& files) {
  // A record that could not be read (a node kept it locked, or the disk failed) is never
  // overwritten with the bytes of the record shown before it.
  if (files.currentIndex >= 0 && !files.lastReadFailed) {
    files.writeConference(files.currentIndex);
  }
}

void toggleNetMail(data::ConferenceFiles& files) {
  flip(files, &data::ConferenceRecord::netMail);
}
void toggleAccessEqual(data::ConferenceFiles& files) {
  flip(files, &data::ConferenceRecord::accessEqual);
}
void toggleAllPublic(data::ConferenceFiles& files) {
  flip(files, &data::ConferenceRecord::allPublic);
}
void toggleUserDeletion(data::ConferenceFiles& files) {
  flip(files, &data::ConferenceRecord::userDeletion);
}
void togglePackBackup(data::ConferenceFiles& files) {
  flip(files, &data::ConferenceRecord::packBackup);
}

}  // namespace editor
