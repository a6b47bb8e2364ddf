#include "OutputFile.h"

#include "TextBytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumbra
{
namespace
{
    /** The temporary files not yet moved into place. The interrupt thread removes them under the
        same lock that creating and committing take, so it never sees half of either. Never
        destroyed: the interrupt thread may still use it while the process exits. */
    struct Unfinished
    {
        std::mutex lock;
        std::vector<std::string> paths, folders;
        std::vector<std::string> madeFolders; // made for outputs; removed again while empty
        bool anyCommitted = false;
    };

    Unfinished& unfinished()
    {
        static auto* list = new Unfinished();
        return *list;
    }

    void forget (std::vector<std::string>& paths, const std::string& path)
    {
        paths.erase (std::remove (paths.begin(), paths.end(), path), paths.end());
    }

    void forget (const std::string& path) { forget (unfinished().paths, path); }

    std::string errorText (int error) { return std::strerror (error); }

    std::string parentOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == 0 ? "/" : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path) { return path.substr (path.find_last_of ('/') + 1); }

    /** Removes the folders this run made for its outputs that hold nothing (a failed or
        interrupted run leaves none behind; one that holds a written file stays), deepest first.
        The caller holds the lock; only async-signal-safe calls, for the interrupt thread. */
    void removeEmptyMadeFolders()
    {
        auto& made = unfinished().madeFolders;

        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir (it->c_str());
    }

    /** Makes a folder and every missing folder above it, noting each one made. The caller holds
        the lock. */
    void makeFolders (const std::string& folder)
    {
        struct stat info;

        if (folder.empty() || folder == "/" || ::stat (folder.c_str(), &info) == 0)
            return;

        makeFolders (parentOf (folder));

        if (::mkdir (folder.c_str(), 0777) == 0)
            unfinished().madeFolders.push_back (folder);
    }

    /** Follows symbolic links in the last part of the path, the way open() would, so that writing
        replaces the file a link points to instead of the link. */
    std::string followLinks (std::string path, bool& tooMany)
    {
        for (int hops = 0; hops < 40; ++hops)
        {
            struct stat info;

            if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return path;

            std::vector<char> text ((size_t) PATH_MAX + 1);
            const auto length = ::readlink (path.c_str(), text.data(), text.size() - 1);

            if (length <= 0)
                return path;

            const std::string link (text.data(), (size_t) length);
            path = link[0] == '/' ? link : parentOf (path) + "/" + link;
        }

        tooMany = true;
        return path;
    }

    /** The path with the folder part's own links and dots resolved, so that the same file is
        recognised by any of its names, even before it exists. */
    std::string canonical (const std::string& path)
    {
        std::string result = path;

        if (char* real = ::realpath (parentOf (path).c_str(), nullptr))
        {
            result = std::string (real) + (std::strcmp (real, "/") == 0 ? "" : "/") + nameOf (path);
            std::free (real);
        }

        return result;
    }

    std::string describe (const juce::File& given, const juce::File& resolved)
    {
        auto text = given.getFullPathName().toStdString();

        if (resolved != given)
            text += " (a link to " + resolved.getFullPathName().toStdString() + ")";

        return text;
    }
} // namespace

/** Writes straight to the temporary file's descriptor, so that nothing is left in a buffer that a
    later close could fail to write without anyone noticing. The audio and image writers hand over
    large blocks, so no buffer of our own is needed. */
class OutputFile::Stream final : public juce::OutputStream
{
public:
    explicit Stream (OutputFile& o) : owner (o), position (::lseek (o.fd, 0, SEEK_CUR)) {}

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0 && owner.firstErrno == 0)
        {
            const auto written = ::write (owner.fd, bytes, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
            {
                owner.firstErrno = written < 0 ? errno : EIO;
                break;
            }

            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return owner.firstErrno == 0;
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (owner.firstErrno != 0 || ::lseek (owner.fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    void flush() override {}

private:
    OutputFile& owner;
    juce::int64 position;
};

OutputFile::OutputFile (const juce::File& path, std::string roleName, bool createFolder)
    : what (std::move (roleName))
{
    bool tooManyLinks = false;
    const auto followed = followLinks (path.getFullPathName().toStdString(), tooManyLinks);
    resolved = juce::File (followed);

    auto refuse = [&] (const std::string& reason)
    {
        throw OutputFileError ("cannot write " + what + " " + describe (path, juce::File (followed)) + ": " + reason);
    };

    if (tooManyLinks)
        refuse ("too many levels of symbolic links");

    // A name read from the file system is checked like a typed one: bytes the framework's text does
    // not keep would name another file once they went back to the system.
    auto refuseUnlessText = [&] (const std::string& name, const char* found)
    {
        if (! keepsBytes (name))
            throw OutputFileError ("cannot write " + what + " " + path.getFullPathName().toStdString() + ": " + found + " "
                                   + printableBytes (name) + ", which is not valid UTF-8 and could reach another file");
    };

    refuseUnlessText (followed, "its link leads to");

    const auto folder = parentOf (followed);

    if (createFolder)
    {
        std::lock_guard<std::mutex> guard (unfinished().lock);
        makeFolders (folder);
    }

    struct stat info;

    if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        refuse ("the folder " + folder + " does not exist");

    const auto real = canonical (followed);
    refuseUnlessText (real, "its folder resolves to");
    resolved = juce::File (real);

    const auto target = resolved.getFullPathName().toStdString();
    const bool exists = ::lstat (target.c_str(), &info) == 0;

    if (exists && S_ISDIR (info.st_mode))
        refuse ("it is a folder");

    if (exists && ! S_ISREG (info.st_mode))
        refuse ("it is a device or other special file, not a regular file");

    // The rename would replace it, permission or not: a file the user may not write is refused, and
    // so is one that nobody may write, even for root, who may write anything (as rm asks first).
    if (exists && (::access (target.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0))
        refuse ("it is read-only; make it writable or choose another name");

    // Refused now rather than by the rename once everything is rendered.
    const auto longestName = ::pathconf (folder.c_str(), _PC_NAME_MAX);

    if (nameOf (target).size() > (size_t) (longestName > 0 ? longestName : NAME_MAX))
        refuse ("the name is longer than the file system allows (" + std::to_string (longestName > 0 ? longestName : NAME_MAX)
                + " bytes)");

    // Beside the target, so the final rename stays within one file system. A long name is cut
    // between characters, never inside one, so the temporary name is text like the target's.
    auto shortName = nameOf (target);

    if (shortName.size() > 180)
    {
        size_t cut = 180;

        while (cut > 0 && (static_cast<unsigned char> (shortName[cut]) & 0xc0) == 0x80)
            --cut;

        shortName.resize (cut);
    }

    const auto stem = parentOf (target) + "/" + shortName + ".lumbra-";

    std::unique_lock<std::mutex> guard (unfinished().lock);

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const auto candidate = stem + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString() + ".tmp";
        fd = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0)
            temporary = juce::File (candidate);
        else if (errno != EEXIST)
        {
            const auto error = errno;
            guard.unlock();
            refuse (errorText (error));
        }
    }

    if (fd < 0)
    {
        guard.unlock();
        refuse ("cannot create a temporary file beside it");
    }

    unfinished().paths.push_back (temporary.getFullPathName().toStdString());

    // A replaced file keeps its permissions (and, for root, its owner).
    if (exists)
    {
        ::fchmod (fd, info.st_mode & 07777);

        if (::geteuid() == 0 && ::fchown (fd, info.st_uid, info.st_gid) != 0)
        {
            // the file then belongs to us, which is no reason to fail
        }
    }
}

OutputFile::~OutputFile()
{
    if (! committed)
        removeTemporary();
}

void OutputFile::removeTemporary()
{
    std::lock_guard<std::mutex> guard (unfinished().lock);

    if (fd >= 0)
        ::close (fd);

    fd = -1;

    if (temporary != juce::File())
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        forget (temporary.getFullPathName().toStdString());
        temporary = juce::File();
    }
}

void OutputFile::fail (const std::string& reason)
{
    removeTemporary();
    throw OutputFileError ("cannot write " + what + " " + resolved.getFullPathName().toStdString() + ": "
                           + (firstErrno != 0 ? errorText (firstErrno) : reason));
}

bool makeOutputFolder (const juce::File& folder)
{
    std::lock_guard<std::mutex> guard (unfinished().lock);
    makeFolders (folder.getFullPathName().toStdString());
    return folder.isDirectory();
}

void removeEmptyOutputFolders()
{
    std::lock_guard<std::mutex> guard (unfinished().lock);
    removeEmptyMadeFolders();
}

bool OutputFile::isSameFileAs (const juce::File& other) const { return sameFile (resolved, other); }

bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;

    bool tooManyLinks = false;
    const auto first = followLinks (a.getFullPathName().toStdString(), tooManyLinks);
    const auto second = followLinks (b.getFullPathName().toStdString(), tooManyLinks);

    if (canonical (first) == canonical (second))
        return true;

    struct stat one, other;
    return ::stat (first.c_str(), &one) == 0 && ::stat (second.c_str(), &other) == 0 && one.st_dev == other.st_dev
           && one.st_ino == other.st_ino;
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    jassert (fd >= 0 && ! finished);
    return std::make_unique<Stream> (*this);
}

void OutputFile::finish()
{
    if (finished)
        return;

    if (fd < 0)
        fail ("the file was not written");

    if (firstErrno != 0)
        fail (errorText (firstErrno));

    // Some file systems report a full disk or a lost device only when the data is synced or closed.
    while (::fsync (fd) != 0)
        if (errno != EINTR)
            fail (errorText (errno));

    const auto closed = ::close (fd);
    const auto closeError = errno;
    fd = -1;

    if (closed != 0 && closeError != EINTR)
        fail (errorText (closeError));

    finished = true;
}

void OutputFile::commit (std::initializer_list<OutputFile*> outputs)
{
    std::vector<std::string> folders;

    {
        std::lock_guard<std::mutex> guard (unfinished().lock);

        for (auto* output : outputs)
        {
            if (output == nullptr)
                continue;

            jassert (output->finished && ! output->committed);
            const auto from = output->temporary.getFullPathName().toStdString();
            const auto to = output->resolved.getFullPathName().toStdString();

            if (::rename (from.c_str(), to.c_str()) != 0)
            {
                const auto error = errno;
                throw OutputFileError ("cannot write " + output->what + " " + to + ": " + errorText (error));
            }

            forget (from);
            output->committed = true;
            unfinished().anyCommitted = true;
            folders.push_back (parentOf (to));
        }
    }

    // The new names reach the disk too, not only the data.
    for (const auto& folder : folders)
    {
        const auto dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (dir >= 0)
        {
            ::fsync (dir);
            ::close (dir);
        }
    }
}

ScratchFolder::ScratchFolder (const juce::String& suffix)
{
    std::lock_guard<std::mutex> guard (unfinished().lock);
    path = juce::File::createTempFile (suffix);
    path.createDirectory();
    unfinished().folders.push_back (path.getFullPathName().toStdString());
}

ScratchFolder::~ScratchFolder()
{
    std::lock_guard<std::mutex> guard (unfinished().lock);
    path.deleteRecursively();
    forget (unfinished().folders, path.getFullPathName().toStdString());
}

void cleanUpOutputsOnInterrupt (const std::string& programName)
{
    // A file-size limit then shows as a write error (EFBIG), reported like a full disk, instead of
    // killing the process with a temporary file left behind.
    std::signal (SIGXFSZ, SIG_IGN);

    // Likewise a reader that goes away (a pipe into `head`) shows as a failed write to the
    // console instead of killing the process between writing an output and moving it into place.
    std::signal (SIGPIPE, SIG_IGN);

    // Every thread started later inherits the blocked set, so these signals reach only the thread
    // below, which can take the lock: no work is done in a signal handler.
    static sigset_t interrupts;
    sigemptyset (&interrupts);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset (&interrupts, signal);

    pthread_sigmask (SIG_BLOCK, &interrupts, nullptr);

    std::thread ([programName]
                 {
                     int signal = 0;

                     while (sigwait (&interrupts, &signal) != 0)
                     {
                     }

                     // Held until the process is gone, so no output is committed after this.
                     unfinished().lock.lock();

                     for (const auto& path : unfinished().paths)
                         ::unlink (path.c_str());

                     removeEmptyMadeFolders();

                     // The other threads still run: one may be writing into a scratch folder (the
                     // framework saves settings there) while it is removed, or make it again. So
                     // it is removed until it has stayed gone for a moment; the work that writes
                     // there is short and ends at the next output, which waits for the lock.
                     for (const auto& folder : unfinished().folders)
                     {
                         const juce::File f (folder);

                         for (int quietChecks = 0, tries = 0; quietChecks < 3 && tries < 100; ++tries)
                         {
                             quietChecks = f.exists() ? 0 : quietChecks + 1;
                             f.deleteRecursively();
                             std::this_thread::sleep_for (std::chrono::milliseconds (2));
                         }
                     }

                     const auto message = "\n" + programName
                                          + (unfinished().anyCommitted ? ": interrupted after writing\n"
                                                                       : ": interrupted, no output was changed\n");

                     if (::write (STDERR_FILENO, message.data(), message.size()) < 0)
                     {
                         // nowhere left to say it
                     }

                     // End the way the signal asks, so the caller sees what stopped us.
                     std::signal (signal, SIG_DFL);
                     sigset_t only;
                     sigemptyset (&only);
                     sigaddset (&only, signal);
                     pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
                     ::raise (signal);
                     std::_Exit (128 + signal);
                 })
        .detach();
}
} // namespace lumbra
