import QtQuick
import Twiglore

// An image drawn inside a rounded rectangle (the branding image in the app bar and the welcome dialog).
Canvas {
    id: canvas

    property url source
    property real radius: 6

    implicitWidth: 32
    implicitHeight: 32
    renderStrategy: Canvas.Cooperative

    // Drawn at the device pixel ratio so the picture stays sharp.
    canvasSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)

    onSourceChanged: loadImage(source)
    onImageLoaded: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: loadImage(source)

    onPaint: {
        const ctx = getContext("2d")
        const sx = canvasSize.width / width
        const sy = canvasSize.height / height
        ctx.reset()
        ctx.scale(sx, sy)
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.closePath()
        ctx.clip()
        if (isImageLoaded(source))
            ctx.drawImage(source, 0, 0, width, height)
    }
}
