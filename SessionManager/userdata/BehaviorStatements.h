#pragma once
// The behaviour log's statements, shared by its recording and its sending side.

#include "appcore/CppSQLite3Statement.h"
#include "userdata/CBehaviorAnalysisSvc.h"

// The statements prepared once; the page and count queries are compiled at each use.
struct CBehaviorAnalysisSvc::Statements {
  CppSQLite3Statement maxIndex, openPurge, uploadPage, openLookup, insert, update, rangeDelete, finalise, deleteAll,
      dayRetention;
};
