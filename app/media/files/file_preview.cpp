#include "app/media/files/file_preview.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWidget>
#include <QWindow>

#include "app/media/files/preview_kind.h"
#include "app/media/files/shown_name.h"
#include "app/media/prep/image_helpers.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::media {
namespace {

constexpr QSize kInitialSize(960, 640);
constexpr qint64 kTextPreviewBytes = 1'000'000;
constexpr double kPictureMaxPixels = 4096;

// A still or moving picture drawn as large as fits, never enlarged.
class PictureView final : public QWidget {
 public:
  explicit PictureView(QWidget* parent) : QWidget(parent) {}
  void setImage(const QImage& image) {
    image_ = image;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QSize size = image_.size();
    if (size.width() > width() || size.height() > height())
      size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
  }

 private:
  QImage image_;
};

QWidget* describedView(const QString& path, QWidget* parent) {
  const QFileInfo info(path);
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  label->setText(shownNameOf(path) + QStringLiteral("\n\n") + type.comment() +
                 QStringLiteral("\n") + QLocale().formattedDataSize(info.size()));
  label->setObjectName("filePreview.described");
  return label;
}

// A video with a play/pause button and a position slider; a video the
// system cannot play is described instead.
class VideoView final : public QWidget {
 public:
  VideoView(const QString& path, QWidget* parent) : QWidget(parent) {
    auto* video = new QVideoWidget(this);
    auto* play = new QPushButton(this);
    auto* slider = new QSlider(Qt::Horizontal, this);
    play->setObjectName("filePreview.play");
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(8, 0, 8, 0);
    controls->addWidget(play);
    controls->addWidget(slider, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(video, 1);
    layout->addLayout(controls);

    player_.setAudioOutput(&audio_);
    player_.setVideoOutput(video);
    const auto showState = [this, play] {
      const bool playing = player_.playbackState() == QMediaPlayer::PlayingState;
      play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    };
    showState();
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, showState);
    connect(play, &QPushButton::clicked, this, [this] {
      if (player_.playbackState() == QMediaPlayer::PlayingState)
        player_.pause();
      else
        player_.play();
    });
    connect(&player_, &QMediaPlayer::durationChanged, slider,
            [slider](qint64 ms) { slider->setRange(0, static_cast<int>(ms)); });
    connect(&player_, &QMediaPlayer::positionChanged, slider, [slider](qint64 ms) {
      if (!slider->isSliderDown()) slider->setValue(static_cast<int>(ms));
    });
    connect(slider, &QSlider::sliderMoved, &player_, [this](int ms) { player_.setPosition(ms); });
    connect(&player_, &QMediaPlayer::errorOccurred, this,
            [this, path, video, play, slider, layout] {
              if (described_) return;
              player_.stop();
              for (QWidget* part : {static_cast<QWidget*>(video), static_cast<QWidget*>(play),
                                    static_cast<QWidget*>(slider)})
                part->hide();
              described_ = describedView(path, this);
              layout->insertWidget(0, described_, 1);
            });
    player_.setSource(QUrl::fromLocalFile(path));
    player_.play();
  }
  ~VideoView() override { player_.stop(); }

 private:
  QMediaPlayer player_;
  QAudioOutput audio_;
  QWidget* described_ = nullptr;
};

QWidget* textView(const QString& path, QWidget* parent) {
  auto* text = new QPlainTextEdit(parent);
  text->setReadOnly(true);
  text->setObjectName("filePreview.text");
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    text->setPlainText(QString::fromUtf8(file.read(kTextPreviewBytes)));
  return text;
}

}  // namespace

class FilePreview::Window final : public QWidget {
 public:
  Window() {
    setObjectName(app::stored::kFilePreviewFrame.key);
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides; later previews bring it back
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    resize(kInitialSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(), kInitialSize);
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    const auto settings = app::openUserSettings();
    const QByteArray saved = settings->value(app::stored::kFilePreviewFrame.key).toByteArray();
    if (!saved.isEmpty()) restoreGeometry(saved);
  }

  void showFile(const QString& path, PreviewKind kind) {
    // The previous preview ends first: a playing video stops with it.
    if (content_) {
      layout_->removeWidget(content_);
      delete content_;
      content_ = nullptr;
    }
    switch (kind) {
      case PreviewKind::picture: {
        auto* view = new PictureView(this);
        // Upright (a phone photo's turn applied) and decoded no larger than
        // a screen needs.
        view->setImage(downsampledImageFromFile(path, kPictureMaxPixels).value_or(QImage()));
        content_ = view;
        break;
      }
      case PreviewKind::animation: {
        auto* view = new PictureView(this);
        auto* movie = new QMovie(path, QByteArray(), view);
        QObject::connect(movie, &QMovie::frameChanged, view,
                         [view, movie] { view->setImage(movie->currentImage()); });
        movie->start();
        content_ = view;
        break;
      }
      case PreviewKind::video:
        content_ = new VideoView(path, this);
        break;
      case PreviewKind::text:
        content_ = textView(path, this);
        break;
      case PreviewKind::external:
      case PreviewKind::described:
        content_ = describedView(path, this);
        break;
    }
    content_->setObjectName(content_->objectName().isEmpty() ? QStringLiteral("filePreview.content")
                                                             : content_->objectName());
    layout_->addWidget(content_);
    kind_ = kind;
    setWindowTitle(shownNameOf(path));
  }

  std::optional<PreviewKind> kind() const { return kind_; }

 protected:
  void hideEvent(QHideEvent* event) override {
    saveFrame();
    QWidget::hideEvent(event);
  }
  void moveEvent(QMoveEvent* event) override {
    if (isVisible()) saveFrame();
    QWidget::moveEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    if (isVisible()) saveFrame();
    QWidget::resizeEvent(event);
  }

 private:
  void saveFrame() {
    app::stored::write(*app::openUserSettings(), app::stored::kFilePreviewFrame, saveGeometry());
  }

  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  std::optional<PreviewKind> kind_;
};

FilePreview::FilePreview() = default;
FilePreview::~FilePreview() = default;

QWidget* FilePreview::window() const { return window_.get(); }
std::optional<PreviewKind> FilePreview::shownKind() const {
  return window_ ? window_->kind() : std::nullopt;
}

void FilePreview::show(const QString& path) {
  const PreviewKind kind = previewKindOf(path);
  if (kind == PreviewKind::external) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return;
  }
  if (!window_) window_ = std::make_unique<Window>();
  window_->showFile(path, kind);
  // Over a dialog that has the focus, the preview stands above it.
  window_->winId();
  QWindow* focus = QGuiApplication::focusWindow();
  QWindow* own = window_->windowHandle();
  const bool overDialog = focus && focus != own && focus->modality() != Qt::NonModal;
  own->setTransientParent(overDialog ? focus : nullptr);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace kandro::media
