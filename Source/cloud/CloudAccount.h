#pragma once

#include "foundation/Array.h"
#include "foundation/ListEntries.h"
#include "foundation/String.h"

#include <atomic>

// One right of one user on one cloud project.
struct ProjectRight {
    String projectId;
    int userId = 0;
    String userName;
    int right = 0; // 0 none, 1 user ("USER"), 2 owner ("OWNER")
};


// The storage and rights operations of the cloud service. Each is one
// synchronous exchange on its caller's thread, as the rest of Cloud.
namespace Cloud {

// Asks the service to compress a cloud project.
bool CleanUpProject(const char* projectId);
// Deletes a cloud project from the service.
bool DeleteProject(const char* projectId);
// The storage the user occupies: "storageinfo" read as a real into
// occupiedBytes (left alone when the reply has none).
bool GetCloudQuotaInfo(double& occupiedBytes);
// The reading of a quota reply.
bool ReadCloudQuota(const String& reply, double& occupiedBytes);

// The rights of the company's users on all its projects; the list is
// emptied first and keeps the rows read before a failure. A set cancel
// flag ends the exchange.
bool GetProjectRights(Array<ProjectRight>& rights, const std::atomic<bool>* cancel = nullptr);
// The reading of a rights reply: appends the rows of "project_rights".
bool ReadProjectRights(const String& reply, Array<ProjectRight>& rights);
// Writes the whole list back, every row as [project, user, right].
bool SetProjectRights(const Array<ProjectRight>& rights, const std::atomic<bool>* cancel = nullptr);
// The users of the caller's company, the caller included.
bool GetOwnCompanyUsers(Array<IdName>& users);

// The right as the service writes it: "USER", "OWNER" or "".
const char* RightText(int right);

} // namespace Cloud
