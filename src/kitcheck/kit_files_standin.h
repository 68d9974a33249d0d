#pragma once

// Knobs of the stand-in for the checker's own platform reads: the folders
// and files there are. The catalogue's lists are ident/catalog_standin.h's,
// the bytes of the image files image/image_file_standin.h's.

#include <map>
#include <set>
#include <string>

struct KitFileSettings {
  std::string WorkingDirectory = "C:\\work";                 ///< what an empty folder names
  std::set<std::string> Folders = {"C:\\kit", "C:\\work"};  ///< full paths of the folders there are
  std::set<std::string> Files;                               ///< full paths of the files there are
  /// Full paths of folders the ANSI calls can't spell exactly; a folder
  /// given relative to a working directory here is one too. ListKitFolder
  /// lists a file or folder here as having no exact spelling.
  std::set<std::string> NotAnsi;
  bool ListingFails = false;  ///< true: ListKitFolder lists no folder
  /// Full paths of files that are another name for a file of Files (a hard
  /// link, a short name): they have its identity.
  std::map<std::string, std::string> SameFileAs;
  bool IdentitiesReadable = true;  ///< false: no file's identity can be read
  /// What WriteNewKitFile wrote, by full path; each is added to Files too.
  std::map<std::string, std::string> Written;
  bool WritesFail = false;  ///< true: WriteNewKitFile writes nothing
  /// Full paths of files another program has open for writing: OpenKitFile
  /// opens them only when it lets others write.
  std::set<std::string> OpenForWriting;
};

// ListKitFolder lists the Files and Folders right inside the folder given,
// in the reverse of their order here: no caller may rely on the platform's.
// OpenKitFile opens the image-file stand-in's Contents; a file of Files
// without Contents is there but can't be opened.

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
KitFileSettings& KitFiles();
