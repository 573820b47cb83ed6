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
        ['passes', 'Passes', 1, 32, 4],
        ['coefficient', 'Coefficient (hundredths)', 1, 100, 20]
    ]
    property var modes: ['Central differences', 'Corner/Sobel mix', 'Full Sobel']
    property var defaultParameters: ['passes', 'coefficient', 'mode', 'luminance only']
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
        modeCombo.currentIndex = Math.round(Math.min(Math.max(filter.getDouble('mode'), 0), 1) * 2);
        luminanceOnly.checked = filter.getDouble('luminance only') >= 0.5;
        blockUpdate = false;
    }

    width: 400
    height: 200
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < tracks.length; i++)
                filter.set(tracks[i][0], toFraction(tracks[i], tracks[i][4]));
            filter.set('mode', 0.5);
            filter.set('luminance only', 1);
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
            Layout.alignment: Qt.AlignRight
            text: qsTr('Mode')
        }

        ComboBox {
            id: modeCombo

            Layout.row: tracks.length + 1
            Layout.column: 1
            Layout.fillWidth: true
            model: modes
            onActivated: {
                if (!blockUpdate)
                    filter.set('mode', currentIndex / 2);
            }
        }

        Label {
            Layout.row: tracks.length + 2
            Layout.column: 0
        }

        CheckBox {
            id: luminanceOnly

            Layout.row: tracks.length + 2
            Layout.column: 1
            text: qsTr('Luminance only')
            onCheckedChanged: {
                if (!blockUpdate)
                    filter.set('luminance only', checked ? 1 : 0);
            }
        }

        Item {
            Layout.row: tracks.length + 3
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
