import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The sign-in form of the cloud panel: e-mail, password (and the recovery code), the main button
// and the switches between signing in, creating an account and recovering a password. It draws a
// SignInForm and forwards the typing.
ColumnLayout {
    id: view
    objectName: "syncAuthForm"

    required property SignInForm form
    readonly property var theme: TwigloreApp.theme

    spacing: 12

    Label {
        Layout.fillWidth: true
        text: qsTr("Sync this device with Twiglore Cloud.")
        wrapMode: Text.Wrap
        color: view.theme.onSurfaceVariant
        font.pixelSize: Style.sp(12)
    }
    OutlinedTextField {
        id: emailField
        objectName: "syncEmailField"
        Layout.fillWidth: true
        label: qsTr("Email")
        text: view.form.email
        enabled: !view.form.busy
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        onTextEdited: view.form.email = text
        onAccepted: view.form.submit()
    }
    OutlinedTextField {
        id: codeField
        objectName: "syncCodeField"
        Layout.fillWidth: true
        visible: view.form.mode === SignInForm.Recover
        label: qsTr("Code from the email")
        text: view.form.code
        enabled: !view.form.busy
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        onTextEdited: view.form.code = text
        onAccepted: view.form.submit()
    }
    OutlinedTextField {
        id: passwordField
        objectName: "syncPasswordField"
        Layout.fillWidth: true
        visible: view.form.mode !== SignInForm.Forgot
        label: view.form.mode === SignInForm.Recover ? qsTr("New password") : qsTr("Password")
        text: view.form.password
        echoMode: TextInput.Password
        passwordCharacter: "•"
        enabled: !view.form.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        onTextEdited: view.form.password = text
        onAccepted: view.form.submit()
    }
    Label {
        objectName: "syncFormError"
        Layout.fillWidth: true
        visible: view.form.errorText.length > 0
        text: view.form.errorText
        wrapMode: Text.Wrap
        color: view.theme.error
    }
    Label {
        objectName: "syncFormInfo"
        Layout.fillWidth: true
        visible: view.form.infoText.length > 0
        text: view.form.infoText
        wrapMode: Text.Wrap
        color: view.theme.primary
    }
    FilledButton {
        id: submitButton
        objectName: "syncSubmitButton"
        enabled: !view.form.busy
        text: view.form.busy ? "" : view.form.submitLabel
        Accessible.name: view.form.submitLabel
        onClicked: view.form.submit()
        LoadingIndicator {
            anchors.centerIn: parent
            running: view.form.busy
            width: 18
            height: 18
            padding: 0
            Material.accent: view.theme.onSurfaceVariant
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "syncModeSignIn"
            visible: view.form.mode !== SignInForm.SignIn
            enabled: !view.form.busy
            flat: true
            text: qsTr("Sign in")
            onClicked: view.form.mode = SignInForm.SignIn
        }
        Button {
            objectName: "syncModeSignUp"
            visible: view.form.mode !== SignInForm.SignUp
            enabled: !view.form.busy
            flat: true
            text: qsTr("Create account")
            onClicked: view.form.mode = SignInForm.SignUp
        }
        Button {
            objectName: "syncModeForgot"
            visible: view.form.mode !== SignInForm.Forgot
            enabled: !view.form.busy
            flat: true
            text: qsTr("Forgot password?")
            onClicked: view.form.mode = SignInForm.Forgot
        }
    }
}
