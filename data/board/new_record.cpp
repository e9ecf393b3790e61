// The settings a new conference starts with.
#include "data/board/new_record.h"

namespace data {

void setNewRecordDefaults(ConferenceRecord& record) {
  record.descriptionLength = 0;
  record.security = 0;
  record.netMail = 0;
  record.allPublic = 0;
  record.accessEqual = 0;
  record.userDeletion = 1;
  record.packBackup = 1;
  record.purgeDays = 90;
}

}  // namespace data
