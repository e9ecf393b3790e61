// The five flag toggles.
#include "editor/toggles.h"

namespace editor {
namespace {

// Turns one flag byte of the current conference record over and stores it. A Flag is mapped to a
// pointer to member, flagTurnedOver binds that pointer and the new value into a change, and
// changeCurrent hands the change to updateConference. The new value is worked out from
// files.current, so that record must have been read first.
std::uint8_t data::ConferenceRecord::*flagField(Flag flag) {
  switch (flag) {
    case Flag::NetMail:
      return &data::ConferenceRecord::netMail;
    case Flag::AccessEqual:
      return &data::ConferenceRecord::accessEqual;
    case Flag::AllPublic:
      return &data::ConferenceRecord::allPublic;
    case Flag::UserDeletion:
      return &data::ConferenceRecord::userDeletion;
    case Flag::PackBackup:
      return &data::ConferenceRecord::packBackup;
  }
  return &data::ConferenceRecord::netMail;
}

data::DosResult toggle(data::ConferenceFiles& files, Flag flag) {
  return changeCurrent(files, flagTurnedOver(flag, files.current));
}

}  // namespace

data::RecordChange flagTurnedOver(Flag flag, const data::ConferenceRecord& shown) {
  // The value the operator asked for, from the flag as it was shown: a node's change of the
  // record's other bytes since then stays.
  std::uint8_t data::ConferenceRecord::*field = flagField(flag);
  // Worked out once, outside the lambda, so applying the change twice gives the same byte: a shown
  // 0 stores 1, a shown 2 stores 0.
  const std::uint8_t turned = shown.*field == 0 ? 1 : 0;
  return [field, turned](data::ConferenceRecord& record) { record.*field = turned; };
}

data::DosResult changeCurrent(data::ConferenceFiles& files, const data::RecordChange& change) {
  // Index 0 is the first record, so only values below it stop here; other indexes go on to
  // updateConference.
  if (files.currentIndex < 0) {
    return data::DosResult::InvalidFunction;
  }
  return files.updateConference(files.currentIndex, change);
}

data::DosResult toggleNetMail(data::ConferenceFiles& files) {
  return toggle(files, Flag::NetMail);
}
data::DosResult toggleAccessEqual(data::ConferenceFiles& files) {
  return toggle(files, Flag::AccessEqual);
}
data::DosResult toggleAllPublic(data::ConferenceFiles& files) {
  return toggle(files, Flag::AllPublic);
}
data::DosResult toggleUserDeletion(data::ConferenceFiles& files) {
  return toggle(files, Flag::UserDeletion);
}
data::DosResult togglePackBackup(data::ConferenceFiles& files) {
  return toggle(files, Flag::PackBackup);
}

}  // namespace editor
