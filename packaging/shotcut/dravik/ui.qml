import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// The effect takes each control as a fraction of its range; the sliders show
// the filter's own values, and a fraction maps back onto the same value.
Item {
    id: root

    // property, label, minimum, maximum, default
    property var tracks: [
        ['brightness threshold', 'Brightness threshold', 0, 255, 160],
        ['colour-difference threshold', 'Colour-difference threshold', 0, 128, 60],
        ['difference threshold', 'Difference threshold', 0, 64, 10],
        ['bright gain', 'Bright gain', 0, 256, 64],
        ['dark gain', 'Dark gain', 0, 256, 128],
        ['offset', 'Offset', -128, 127, 0]
    ]
    property string checkProperty: 'adjustment mode'
    property var defaultParameters: ['brightness threshold', 'colour-difference threshold', 'difference threshold', 'bright gain', 'dark gain', 'offset', 'adjustment mode']
    property bool blockUpdate: true

    function toFraction(t, value) {
        return (value - t[2]) / (t[3] - t[2]);
    }

    function toValue(t, fraction) {
        return t[2] + Math.round(Math.min(Math.max(fraction, 0), 1) * (t[3] - t[2]));
    }

    function setControls() {
        blockUpdate = true;
        for (var i = 0; i < tracks.length; i++)
            sliders.itemAt(i).value = toValue(tracks[i], filter.getDouble(tracks[i][0]));
        adjustmentMode.checked = filter.getDouble(checkProperty) >= 0.5;
        blockUpdate = false;
    }

    width: 400
    height: 260
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < tracks.length; i++)
                filter.set(tracks[i][0], toFraction(tracks[i], tracks[i][4]));
            filter.set(checkProperty, 0);
            filter.savePreset(defaultParameters);
        }
        setControls();
    }

    GridLayout {
        columns: 3
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            Layout.columnSpan: 2
            parameters: defaultParameters
            onPresetSelected: setControls()
        }

        Repeater {
            id: sliders

            model: tracks.length

            delegate: Shotcut.SliderSpinner {
                property var track: tracks[index]

                Layout.row: index + 1
                Layout.column: 1
                minimumValue: track[2]
                maximumValue: track[3]
                decimals: 0
                onValueChanged: {
                    if (!blockUpdate)
                        filter.set(track[0], toFraction(track, value));
                }
            }
        }

        Repeater {
            model: tracks.length

            delegate: Label {
                Layout.row: index + 1
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
                text: tracks[index][1]
            }
        }

        Repeater {
            model: tracks.length

            delegate: Shotcut.UndoButton {
                Layout.row: index + 1
                Layout.column: 2
                onClicked: sliders.itemAt(index).value = tracks[index][4]
            }
        }

        Label {
            Layout.row: tracks.length + 1
            Layout.column: 0
        }

        CheckBox {
            id: adjustmentMode

            Layout.row: tracks.length + 1
            Layout.column: 1
            text: qsTr('Adjustment mode (highlight the line pixels found)')
            onCheckedChanged: {
                if (!blockUpdate)
                    filter.set(checkProperty, checked ? 1 : 0);
            }
        }

        Item {
            Layout.row: tracks.length + 2
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        target: filter
    }
}
