// The five flag toggles.
#include "data/board/record_toggles.h"

namespace data {
namespace {

std::uint8_t ConferenceRecord::*flagField(Flag flag) {
  switch (flag) {
    case Flag::NetMail:
      return &ConferenceRecord::netMail;
    case Flag::AccessEqual:
      return &ConferenceRecord::accessEqual;
    case Flag::AllPublic:
      return &ConferenceRecord::allPublic;
    case Flag::UserDeletion:
      return &ConferenceRecord::userDeletion;
    case Flag::PackBackup:
      return &ConferenceRecord::packBackup;
  }
  return &ConferenceRecord::netMail;
}

}  // namespace

RecordChange flagTurnedOver(Flag flag, const ConferenceRecord& shown) {
  // The value the operator asked for, from the flag as it was shown: a node's change of the
  // record's other bytes since then stays.
  std::uint8_t ConferenceRecord::*field = flagField(flag);
  const std::uint8_t turned = shown.*field == 0 ? 1 : 0;
  return [field, turned](ConferenceRecord& record) { record.*field = turned; };
}

DosResult changeCurrent(ConferenceFiles& files, const RecordChange& change) {
  if (files.currentIndex < 0) {
    return DosResult::InvalidFunction;
  }
  return files.updateConference(files.currentIndex, change);
}

DosResult toggleFlag(ConferenceFiles& files, Flag flag) {
  return changeCurrent(files, flagTurnedOver(flag, files.current));
}

}  // namespace data
