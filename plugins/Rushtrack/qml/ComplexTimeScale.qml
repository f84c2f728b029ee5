// The time scale of the fast track player: ruler and bands are painted for the visible window by
// one ScalePainter; marks exist only for the visible window; the flags are two items.
import QtQuick 2.0
import Tools 1.0

Rectangle {
    id: root
    objectName: "timeScale"
    width: 800
    height: 62
    color: "transparent"
    border.color: "#575757"
    border.width: 2
    radius: 6

    property int zoom: 1
    readonly property int nameWidth: 70
    readonly property real visibleFrom: xToTime(flick.contentX)
    readonly property real visibleTo: xToTime(flick.contentX + flick.width)

    function timeToX(t) { return backend.timeToX(t, flick.contentWidth) }
    function xToTime(x) { return backend.xToTime(x, flick.contentWidth) }

    function placeFlags() {
        if (!startArea.drag.active)
            startFlag.x = timeToX(backend.timeStart)
        if (!currentArea.drag.active)
            currentFlag.x = timeToX(backend.time)
    }

    // Keeps the focus time (under the mouse, else in the middle) where it was.
    function focusOn(t, viewOffset) {
        var x = timeToX(t) + 4 - viewOffset
        flick.contentX = Math.max(0, Math.min(x, flick.contentWidth - flick.width))
    }

    function setZoom(factor) {
        if (factor === zoom)
            return
        var viewOffset = scaleArea.containsMouse ? scaleArea.mouseX - flick.contentX : flick.width / 2
        var t = xToTime(flick.contentX + viewOffset - 4)
        zoom = factor
        focusOn(t, viewOffset)
        placeFlags()
    }

    function wheelZoom(delta) {
        if (delta === 0)
            setZoom(1)
        else if (delta < 0)
            setZoom(Math.max(1, Math.floor(zoom / 2)))
        else if ((backend.timeTo - backend.timeFrom) / (2 * flick.width * zoom) > 1 / 6)
            setZoom(zoom * 2)
    }

    Connections {
        target: backend
        function onTimeChanged() { root.placeFlags() }
        function onTimeStartChanged() { root.placeFlags() }
        function onTimeBoundChanged() { root.placeFlags() }
        function onSubscalesChanged() { backend.setMinHeight(backend.subscales.length * 22 + 107) }
        function onZoomReset() { root.wheelZoom(0) }
        function onZoomIn() { root.wheelZoom(1) }
        function onZoomOut() { root.wheelZoom(-1) }
        function onFocusOnTimeUnix(timeunix) {
            root.focusOn(timeunix, scaleArea.containsMouse ? scaleArea.mouseX - flick.contentX : flick.width / 2)
        }
        function onFocusOnLeftTimeSlider() { root.focusOn(backend.timeStart, flick.width / 2) }
        function onFocusOnRightTimeSlider() { root.focusOn(backend.time, flick.width / 2) }
        function onPositionViewAtBeginning() { flick.contentX = 0 }
        function onPositionViewAtEnd() { flick.contentX = Math.max(0, flick.contentWidth - flick.width) }
    }

    Text {
        x: 8; y: 22; width: root.nameWidth; height: 30
        text: qsTr("Time")
        color: "#575757"
        verticalAlignment: Text.AlignVCenter
    }

    Repeater {
        model: backend.subscales
        Text {
            x: 8; y: flick.y + 32 - 6 + index * 22; width: root.nameWidth; height: 20
            text: modelData ? modelData.name : ""
            color: "#575757"
            font.pixelSize: 9
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
    }

    ScalePainter {
        x: flick.x; y: flick.y; width: flick.width; height: flick.height
        timeScale: backend
        contentX: flick.contentX
        contentWidth: flick.contentWidth
    }

    Flickable {
        id: flick
        objectName: "flick"
        x: 8 + root.nameWidth + 8
        y: 22
        width: root.width - x - 8
        height: root.height - y - 4
        contentWidth: width * root.zoom
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onContentWidthChanged: root.placeFlags()

        MouseArea {
            id: scaleArea
            width: flick.contentWidth
            height: flick.height
            hoverEnabled: true
            onDoubleClicked: backend.setTime(root.xToTime(mouse.x - 4 - 1))
        }

        Repeater {
            model: backend.subscales
            Item {
                id: bandRow
                property var band: modelData
                // The marks of the visible window only.
                property var shown: band ? band.eventListIndex(root.visibleFrom, root.visibleTo) : []
                y: 32 + index * 22
                width: flick.contentWidth
                Repeater {
                    model: bandRow.shown.length
                    Rectangle {
                        property int ev: bandRow.shown[index]
                        width: 20; height: 24; radius: 4
                        x: root.timeToX(bandRow.band.eventTimeByIndex(ev)) + 4 - 10
                        y: -30
                        z: markHover.containsMouse ? 1000 : bandRow.band.eventWeightByIndex(ev)
                        color: bandRow.band.eventColorByIndex(ev) || "#dcea0f"
                        border.color: "#575757"
                        Rectangle {
                            width: 12; height: 12; rotation: 45
                            x: 4; y: 18; z: -1
                            color: parent.color
                            border.color: "#575757"
                        }
                        MouseArea { id: markHover; anchors.fill: parent; hoverEnabled: true }
                        Rectangle {
                            visible: markHover.containsMouse
                            y: -tip.height - 10
                            width: tip.width + 8; height: tip.height + 6
                            color: "white"; border.color: "#575757"; radius: 3
                            Text { id: tip; x: 4; y: 3; text: bandRow.band.eventTextByIndex(ev) }
                        }
                    }
                }
            }
        }

        Item {
            id: startFlag
            objectName: "startFlag"
            width: 8; height: flick.height
            Rectangle {
                width: 8; height: 20
                color: "#e04030"; border.color: "#8a1f19"
                opacity: startArea.pressed ? 0.7 : 1
            }
            Rectangle { x: 3; y: 20; width: 2; height: parent.height - 20; color: "#8a1f19" }
            MouseArea {
                id: startArea
                width: 8; height: 20
                drag.target: startFlag
                drag.axis: Drag.XAxis
                drag.smoothed: false
                drag.minimumX: root.timeToX(backend.timeFrom)
                drag.maximumX: currentFlag.x
                onPositionChanged: if (drag.active) backend.setTimeStart(root.xToTime(startFlag.x))
                onReleased: root.placeFlags()
            }
        }

        Item {
            id: currentFlag
            objectName: "currentFlag"
            width: 8; height: flick.height
            Rectangle {
                width: 8; height: 20
                color: "#3050e0"; border.color: "#19268b"
                opacity: currentArea.pressed ? 0.7 : 1
            }
            Rectangle { x: 3; y: 20; width: 2; height: parent.height - 20; color: "#19268b" }
            MouseArea {
                id: currentArea
                width: 8; height: 20
                drag.target: currentFlag
                drag.axis: Drag.XAxis
                drag.smoothed: false
                drag.minimumX: startFlag.x
                drag.maximumX: root.timeToX(backend.timeTo)
                onPositionChanged: if (drag.active) backend.setTime(root.xToTime(currentFlag.x))
                onReleased: root.placeFlags()
            }
        }
    }

    WheelArea {
        anchors.fill: flick
        onVerticalWheel: root.wheelZoom(delta)
    }

    // While loading: a veil that takes the mouse, with a turning spinner.
    Rectangle {
        id: overlay
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: backend.status === 2
        color: Qt.rgba(0.8, 0.8, 0.8, 0.4)
        radius: root.radius
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }
        Item {
            id: spinner
            property int lit: 0
            width: 47; height: 47
            anchors.centerIn: parent
            Repeater {
                model: 12
                Rectangle {
                    x: 22; y: 0; width: 3; height: 12
                    color: {
                        var back = (spinner.lit - index + 12) % 12
                        return back === 0 ? "#ffffff" : back === 1 ? "#cccccc" : back === 2 ? "#999999"
                                                      : back === 3 ? "#727272" : "#4d4d4d"
                    }
                    transform: Rotation { origin.x: 1.5; origin.y: 23.5; angle: index * 30 }
                }
            }
            Timer {
                interval: 100; repeat: true; running: overlay.visible
                onTriggered: spinner.lit = (spinner.lit + 1) % 12
            }
        }
    }

    Component.onCompleted: placeFlags()
}
