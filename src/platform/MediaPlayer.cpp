#include "platform/MediaPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Errors.h"
#include "base/Text.h"
#include "platform/FileSystem.h"

namespace valdorin::platform {

namespace {

// Qt 6.4's GStreamer backend now and then never finishes loading a file: about one load in a
// hundred on a busy machine stays "loading" for good, with no error, whether the file is sound
// or damaged. A local file loads in milliseconds, so a load still going after this long is
// started again, and after the last try it is reported rather than left as a black display.
constexpr int kLoadPatienceMs = 1000;
constexpr int kLoadTries = 4;

// The sound of a video goes to the desktop's audio; not when the program runs silent.
bool silent() {
    const char* output = std::getenv("VALDORIN_AUDIO");
    return output && std::strcmp(output, "null") == 0;
}

class QtMediaPlayer : public MediaPlayer {
  public:
    ~QtMediaPlayer() override {
        // The video widget belongs to the display area; the player must go first.
        player_.reset();
    }

    void Open() override {
        const QString path = QString::fromStdString(toUtf8(FileName));
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable()) {
            const std::string reason = fs::unreadableReason(fs::pathFromText(FileName));
            throwCannotOpen(FileName, reason.empty() ? systemReason(EACCES) : reason);
        }
        if (!player_)
            makePlayer();
        reported_ = false;
        playing_ = false;
        source_ = QUrl::fromLocalFile(info.absoluteFilePath());
        tries_ = 1;
        player_->setSource(source_);
        loadWatch_->start();
    }
    void Play() override {
        if (!player_)
            return;
        playing_ = true;
        player_->play();
    }
    void Stop() override {
        if (!player_)
            return;
        playing_ = false;
        player_->stop();
    }
    long long Position() const override { return player_ ? player_->position() : 0; }

  private:
    void makePlayer() {
        player_ = std::make_unique<QMediaPlayer>();
        if (Display) {
            video_ = new QVideoWidget(Display);
            auto* layout = new QVBoxLayout(Display);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(video_);
            // Keys and clicks belong to the display area.
            video_->setFocusPolicy(Qt::NoFocus);
            video_->setAttribute(Qt::WA_TransparentForMouseEvents);
            video_->show();
            player_->setVideoOutput(video_);
        }
        if (!silent()) {
            audio_ = new QAudioOutput(player_.get());
            player_->setAudioOutput(audio_);
        }
        QObject::connect(
            player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
            [this](QMediaPlayer::Error, const QString& text) {
                const std::string message = fromUtf8(text.toStdString());
                report(message.empty() ? "The video " + FileName + " cannot be played" : message);
            },
            Qt::QueuedConnection);

        loadWatch_ = new QTimer(player_.get());
        loadWatch_->setInterval(kLoadPatienceMs);
        QObject::connect(loadWatch_, &QTimer::timeout, player_.get(), [this] { checkLoad(); });
    }

    void checkLoad() {
        if (player_->mediaStatus() != QMediaPlayer::LoadingMedia) {
            loadWatch_->stop();
            return;
        }
        if (tries_ < kLoadTries) {
            ++tries_;
            player_->setSource(QUrl());
            player_->setSource(source_);
            if (playing_)
                player_->play();
            return;
        }
        loadWatch_->stop();
        player_->setSource(QUrl());
        report("The video " + FileName + " cannot be played: it did not load");
    }

    // The backend may name one failure several times; the first is the one to tell.
    void report(const std::string& message) {
        if (reported_)
            return;
        reported_ = true;
        if (OnError)
            OnError(message);
    }

    std::unique_ptr<QMediaPlayer> player_;
    QVideoWidget* video_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QTimer* loadWatch_ = nullptr;
    QUrl source_;
    int tries_ = 0;
    bool playing_ = false;
    bool reported_ = false;
};

std::function<std::unique_ptr<MediaPlayer>()> g_maker;

}  // namespace

std::unique_ptr<MediaPlayer> createMediaPlayer() {
    if (g_maker)
        return g_maker();
    return std::make_unique<QtMediaPlayer>();
}

void setMediaPlayerMaker(std::function<std::unique_ptr<MediaPlayer>()> maker) {
    g_maker = std::move(maker);
}

}  // namespace valdorin::platform
