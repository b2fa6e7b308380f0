#include "pkg/frame/records_file.h"

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::golden;

TEST(FileRecordsTest, GoldenPeerToPeer) {
  testing::runAll({
      golden("metadata with the required keys",
             FileMetadata{.FileID = "f1",
                          .Filename = "a.txt",
                          .Size = 10,
                          .SenderID = "s",
                          .TargetID = "t",
                          .ChunkSize = 65536},
             R"({"file_id":"f1","filename":"a.txt","size":10,"sender_id":"s","target_id":"t",)"
             R"("chunk_size":65536})"),
      golden("metadata with every key",
             FileMetadata{.FileID = "f1",
                          .Filename = "a.txt",
                          .Size = 10,
                          .MIME = "text/plain",
                          .SenderID = "s",
                          .TargetID = "t",
                          .ChunkSize = 65536,
                          .Compression = "zstd",
                          .WindowSize = 8,
                          .SuggestedChunkSize = 32768},
             R"({"file_id":"f1","filename":"a.txt","size":10,"mime":"text/plain",)"
             R"("sender_id":"s","target_id":"t","chunk_size":65536,"compression":"zstd",)"
             R"("window_size":8,"suggested_chunk_size":32768})"),
      golden("end without digest", FileEnd{.FileID = "f1", .TotalChunks = 3},
             R"({"file_id":"f1","total_chunks":3})"),
      golden("end with digest", FileEnd{.FileID = "f1", .TotalChunks = 0, .SHA256 = "ab01"},
             R"({"file_id":"f1","total_chunks":0,"sha256":"ab01"})"),
      golden("received file",
             ReceivedFile{.FileID = "f",
                          .Filename = "a",
                          .Size = 1,
                          .SenderID = "s",
                          .LocalPath = "/tmp/a",
                          .MIME = "x/y"},
             R"({"file_id":"f","filename":"a","size":1,"sender_id":"s","local_path":"/tmp/a",)"
             R"("mime":"x/y"})"),
  });
}

TEST(FileRecordsTest, GoldenServerMediated) {
  testing::runAll({
      golden("upload always writes compression and resume_from", FileUploadMetadata{},
             R"({"file_id":"","filename":"","size":0,"mime":"","recipient":"","chunk_size":0,)"
             R"("total_chunks":0,"compression":"","resume_from":0})"),
      golden("media upload",
             FileUploadMetadata{.FileID = "u",
                                .Filename = "p.jpg",
                                .Size = 5,
                                .MIME = "image/jpeg",
                                .Recipient = "bob",
                                .ChunkSize = 65536,
                                .TotalChunks = 1,
                                .Compression = "sealed",
                                .Kind = "media",
                                .Media = MessageMediaEvent{.FileID = "u", .Type = "photo"}},
             R"({"file_id":"u","filename":"p.jpg","size":5,"mime":"image/jpeg",)"
             R"("recipient":"bob","chunk_size":65536,"total_chunks":1,"compression":"sealed",)"
             R"("resume_from":0,"kind":"media","media":{"file_id":"u","type":"photo"}})"),
      golden(
          "refused upload answer",
          FileUploadMetadata{.FileID = "u", .ResumeFrom = 2, .Status = "error", .Error = "quota"},
          R"({"file_id":"u","filename":"","size":0,"mime":"","recipient":"","chunk_size":0,)"
          R"("total_chunks":0,"compression":"","resume_from":2,"status":"error",)"
          R"("error":"quota"})"),
      golden("available with the required keys", FileAvailable{},
             R"({"file_id":"","filename":"","size":0,"stored_size":0,"mime":"","sender_id":"",)"
             R"("sha256":"","original_sha256":"","compression":"","total_chunks":0,)"
             R"("chunk_size":0,"sha256_match":false})"),
      golden("available with every key",
             FileAvailable{.FileID = "f",
                           .Filename = "n",
                           .Size = 100,
                           .StoredSize = 60,
                           .MIME = "m",
                           .SenderID = "s",
                           .SHA256 = "a",
                           .OriginalSHA = "b",
                           .Compression = "zstd",
                           .TotalChunks = 1,
                           .ChunkSize = 65536,
                           .StorageSHA256 = "a",
                           .SHA256Match = true,
                           .Sequence = 5,
                           .Store = "st",
                           .RecipientID = "r"},
             R"({"file_id":"f","filename":"n","size":100,"stored_size":60,"mime":"m",)"
             R"("sender_id":"s","sha256":"a","original_sha256":"b","compression":"zstd",)"
             R"("total_chunks":1,"chunk_size":65536,"storage_sha256":"a","sha256_match":true,)"
             R"("sequence":5,"store":"st","recipient_id":"r"})"),
      golden("download of the whole file", FileDownloadRequest{.FileID = "f"},
             R"({"file_id":"f","start_chunk":0})"),
      golden(
          "resumed download in a group",
          FileDownloadRequest{.FileID = "f", .StartChunk = 4, .MediaType = "voice", .Room = "g-1"},
          R"({"file_id":"f","start_chunk":4,"media_type":"voice","room":"g-1"})"),
      golden("ack with the required keys", FileAck{.FileID = "f"},
             R"({"file_id":"f","chunk_index":0,"acked_up_to":0,"status":""})"),
      golden("ack with every key",
             FileAck{.FileID = "f",
                     .ChunkIndex = 3,
                     .AckedUpTo = 2,
                     .Status = "error",
                     .WindowSize = 16,
                     .SuggestedWindow = 32,
                     .SuggestedChunk = 16384,
                     .Error = "no",
                     .Final = true,
                     .ExpiresAt = 1700000000000},
             R"({"file_id":"f","chunk_index":3,"acked_up_to":2,"status":"error","window":16,)"
             R"("sw":32,"sc":16384,"error":"no","final":true,"expires_at":1700000000000})"),
      golden("cancel", FileCancel{.FileID = "f"}, R"({"file_id":"f"})"),
      golden("cancel with reason", FileCancel{.FileID = "f", .Reason = "user"},
             R"({"file_id":"f","reason":"user"})"),
  });
}

}  // namespace
}  // namespace kandro::frame
