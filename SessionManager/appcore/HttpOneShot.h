#pragma once
// One-shot HTTP requests of the core's services (the user-location lookup): each runs on a
// private plex socket service with one IO thread through the network framework's HTTP
// client, and gives the length of the text placed in the answer: the body, or the failure
// text the client wrote; -1 when the socket service does not start. Blocking; any thread.
// The extra text is what the client sends as its referrer line.

#include <string>

int HttpGetText(const std::string& strBaseUrl, const std::string& strPath, const char* lpszExtra,
                std::string& strAnswer);
int HttpPostText(const std::string& strBaseUrl, const std::string& strPath, const char* lpszExtra, const char* lpszBody,
                 std::string& strAnswer);
